#!/usr/bin/env bash
# The floors check on a scratch tree: clean, it passes; with one wrong include or one SQL
# statement planted in a form, it fails and names the file and the line.
#
#   tests/floors/check_floors_test.sh PATH/TO/check-floors.sh
set -uo pipefail

check=${1:?the floors check script}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A small tree whose every include keeps the floors.
make_tree() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  (
    cd "$scratch/tree" || exit 1
    mkdir -p platform/core platform/com platform/table platform/os platform/ui platform/hostapi cloud wizardlib/common wizardlib/ocrwizard \
      wizardlib/remitdash wizardlib/entry setuplib frontend/qt host/src sandbox
    printf '#pragma once\n#include <string>\n' >platform/core/value.h
    printf '#pragma once\n#include "platform/core/value.h"\n' >platform/hostapi/host_session_proxy.h
    printf '#pragma once\n#include "platform/core/value.h"\n' >platform/com/object.h
    printf '#pragma once\n#include "platform/com/object.h"\n' >platform/table/record_table.h
    printf '#pragma once\n#include "platform/core/value.h"\n' >platform/os/clock.h
    printf '#pragma once\n#include "platform/table/record_table.h"\n' >platform/ui/form.h
    printf '#include "platform/core/value.h"\n' >cloud/json_string.cpp
    printf '#include "wizardlib/common/sub_routines.h"\n#include "cloud/json_string.h"\n' \
      >wizardlib/common/sub_routines.cpp
    printf '#pragma once\n' >wizardlib/common/sub_routines.h
    printf '#pragma once\n#include "platform/hostapi/host_session_proxy.h"\n' \
      >wizardlib/ocrwizard/wizard_start.h
    printf '%s\n' '#include "wizardlib/ocrwizard/frm_wiz.h"' '#include "wizardlib/ocrwizard/wizard_start.h"' \
      '#include "wizardlib/common/sub_routines.h"' '// select a from b is a comment' \
      'const char* kCaption = "Velg konto fra listen";' >wizardlib/ocrwizard/frm_wiz.cpp
    printf '#pragma once\n#include "platform/core/value.h"\n' >wizardlib/ocrwizard/frm_wiz.h
    printf '#pragma once\n#include "platform/core/value.h"\n' >platform/hostapi/user_rights.h
    printf '#pragma once\n' >platform/hostapi/members.h
    printf '%s\n' '#include "wizardlib/remitdash/frm_remit_dash.h"' '#include "platform/hostapi/members.h"' \
      >wizardlib/remitdash/frm_remit_dash.cpp
    # A part of the dashboard form, and a use case beside it that asks the rights layer.
    printf '#include "wizardlib/remitdash/frm_remit_dash.h"\n' >wizardlib/remitdash/com_deal_half.cpp
    printf '%s\n' '#include "platform/hostapi/user_rights.h"' '#include "platform/hostapi/host_session_proxy.h"' \
      'const char* kRead = "select a as it from koradmin..bankkey";' >wizardlib/remitdash/agreements.cpp
    printf '#pragma once\n' >wizardlib/remitdash/frm_remit_dash.h
    printf '#include "wizardlib/ocrwizard/frm_wiz.h"\n#include "wizardlib/remitdash/frm_remit_dash.h"\n' \
      >wizardlib/entry/startup_wiz.cpp
    printf '#include "platform/core/value.h"\n#include "cloud/json_string.h"\n' >setuplib/setup.cpp
    printf '#include "platform/core/value.h"\n' >frontend/qt/qt_desktop.cpp
    printf '#include "frontend/qt/qt_desktop.h"\n#include "host/src/x.h"\n' >host/src/main.cpp
    printf '#include "platform/core/value.h"\n#include "generated_resources.h"\n' >sandbox/server.cpp
  )
}

failures=0
expect() {
  local name=$1 want=$2 file=$3 line=$4
  local out rc
  out=$(bash "$check" "$scratch/tree" 2>&1)
  rc=$?
  if [[ $want == pass ]]; then
    if ((rc != 0)); then
      echo "FAIL $name: the check failed on a clean tree:"
      echo "$out"
      failures=$((failures + 1))
    fi
    return
  fi
  if ((rc == 0)); then
    echo "FAIL $name: the check passed"
    failures=$((failures + 1))
  elif ! grep -q "^$file:$line: " <<<"$out"; then
    echo "FAIL $name: $file:$line not named in:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

make_tree
expect "clean tree" pass "" ""

# Each case: a name, the file to add the line to, and the line. The line is appended, so
# it is the file's last line.
cases=(
  "platform includes cloud|platform/core/value.h|#include \"cloud/json_string.h\""
  "cloud includes wizardlib|cloud/json_string.cpp|#include \"wizardlib/common/sub_routines.h\""
  "wizardlib includes host|wizardlib/common/sub_routines.cpp|#include \"host/src/x.h\""
  "wizardlib includes frontend|wizardlib/ocrwizard/wizard_start.h|#include \"frontend/qt/qt_desktop.h\""
  "wizardlib includes sandbox|wizardlib/ocrwizard/wizard_start.h|#  include <sandbox/server.h>"
  "setuplib includes host|setuplib/setup.cpp|#include \"host/src/x.h\""
  "frontend includes wizardlib|frontend/qt/qt_desktop.cpp|#include \"wizardlib/ocrwizard/frm_wiz.h\""
  "frontend includes host|frontend/qt/qt_desktop.cpp|#include \"host/src/x.h\""
  "frontend includes cloud|frontend/qt/qt_desktop.cpp|#include \"cloud/json_string.h\""
  "sandbox includes cloud|sandbox/server.cpp|#include \"cloud/json_string.h\""
  "table includes hostapi|platform/table/record_table.h|#include \"platform/hostapi/host_session_proxy.h\""
  "os includes table|platform/os/clock.h|#include \"platform/table/record_table.h\""
  "core includes os|platform/core/value.h|#include \"platform/os/clock.h\""
  "hostapi includes ui|platform/hostapi/host_session_proxy.h|#include \"platform/ui/form.h\""
  "ui includes hostapi|platform/ui/form.h|#include \"platform/hostapi/host_session_proxy.h\""
  "host includes wizardlib|host/src/main.cpp|#include \"wizardlib/entry/startup_wiz.h\""
  "a relative climb|wizardlib/common/sub_routines.cpp|#include \"../../host/src/x.h\""
  "a feature includes another|wizardlib/remitdash/frm_remit_dash.cpp|#include \"wizardlib/ocrwizard/wizard_start.h\""
  "common includes a feature|wizardlib/common/sub_routines.h|#include \"wizardlib/remitdash/frm_remit_dash.h\""
  "a form includes a proxy|wizardlib/ocrwizard/frm_wiz.h|#include \"platform/hostapi/host_session_proxy.h\""
  "a form includes the rights layer|wizardlib/remitdash/frm_remit_dash.cpp|#include \"platform/hostapi/user_rights.h\""
  "a form's part includes the rights layer|wizardlib/remitdash/com_deal_half.cpp|#include \"platform/hostapi/user_rights.h\""
  "a form's part includes a proxy|wizardlib/remitdash/com_deal_half.cpp|#include \"platform/hostapi/host_session_proxy.h\""
  "a form's part holds a select|wizardlib/remitdash/com_deal_half.cpp|  q = \"select a as it from koradmin..bankkey\";"
  "a form holds a select|wizardlib/ocrwizard/frm_wiz.cpp|  q = \"select top 1 bankgiro as it from y..bedrift\";"
  "a form holds an update|wizardlib/remitdash/frm_remit_dash.cpp|  Run(\"UPDATE koradmin..bankkey SET x = 1\");"
  "a form holds a delete|wizardlib/remitdash/frm_remit_dash.cpp|  Run(\"delete from koradmin..bankkey\");"
  "a form holds an insert|wizardlib/ocrwizard/frm_wiz.cpp|  Run(\"insert into a..x values (1)\");"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name file text <<<"$c"
  make_tree
  printf '%s\n' "$text" >>"$scratch/tree/$file"
  line=$(wc -l <"$scratch/tree/$file")
  expect "$name" fail "$file" "$line"
done

if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases hold"

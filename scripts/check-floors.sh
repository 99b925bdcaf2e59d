#!/usr/bin/env bash
# The floors of the source tree, read from the #include lines. Every target sees the whole
# source root as an include path, so nothing but this check stops an include that runs up a
# floor or sideways between the wizard library's feature folders.
#
#   scripts/check-floors.sh [ROOT]      ROOT defaults to the tree this script lives in
#
# Prints one line per wrong include, as FILE:LINE: what is wrong, and exits 1 when there is
# any; exits 0 when the floors hold.
set -euo pipefail

root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

# Which top folders each top folder may include from (itself included). An include of a
# folder that is not one of these (a system or a generated header) is left alone.
floors='
platform:  platform
cloud:     platform cloud
wizardlib: platform cloud wizardlib
setuplib:  platform cloud setuplib
frontend:  platform frontend
sandbox:   platform sandbox
host:      platform cloud frontend host
'
# Inside the wizard library the shared routines (common) stand below the features; a
# feature (ocrwizard, remitdash, demo) takes from common and from nothing beside it; entry,
# which makes the forms, may take from every feature.
features='
common:    common
ocrwizard: common ocrwizard
remitdash: common remitdash
demo:      common demo
entry:     common ocrwizard remitdash entry
'
# Inside platform, top to bottom: ui and hostapi; table, net and crypto; os and xml; core
# and com, which count as one unit. A folder takes from the floors below it and its own.
inner='
ui:      ui table net crypto os xml core com
hostapi: hostapi table net crypto os xml core com
table:   table os xml core com
net:     net os xml core com
crypto:  crypto os xml core com
os:      os core com
xml:     xml core com
core:    core com
com:     core com
'

tops=$(awk -F: 'NF { print $1 }' <<<"$floors")
# shellcheck disable=SC2086
mapfile -d '' files < <(find $tops -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null | sort -z)

# The forms: a wizardlib feature's frm_* files, and the parts a form is split into (a file
# that includes a frm_*.h of its own folder). A form includes what shows and asks: from
# platform/hostapi only the headers of plain values, never an interface or a proxy.
form_values=' members.h progids.h layout_format.h trail_words.h '
form_files=' '
for file in "${files[@]}"; do
  [[ $file == wizardlib/*/* ]] || continue
  folder=${file%/*}
  if [[ ${file##*/} == frm_* ]] ||
    grep -qE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$folder/frm_[^/\"]*\.h\"" "$file"; then
    form_files+="$file "
  fi
done

report=$(
  {
    if ((${#files[@]} > 0)); then
      grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${files[@]}" || true
    fi
  } | awk -v floors="$floors" -v features="$features" -v inner="$inner" \
    -v form_files="$form_files" -v form_values="$form_values" '
    function words(spec, table,    n, i, lines, name, rest) {
      n = split(spec, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (lines[i] !~ /:/) continue
        name = lines[i]; sub(/:.*/, "", name)
        rest = lines[i]; sub(/^[^:]*:[ \t]*/, "", rest); gsub(/[ \t]+/, " ", rest)
        table[name] = " " rest " "
      }
    }
    function wrong(file, line, text) { print file ":" line ": " text }
    BEGIN { words(floors, may); words(features, feature_may); words(inner, inner_may) }
    {
      # FILE:LINE:#include "target"
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2)
      target = text
      sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", target)
      sub(/[">].*$/, "", target)

      top = file; sub(/\/.*/, "", top)
      feature = ""
      if (top == "wizardlib") {
        feature = substr(file, length("wizardlib/") + 1)
        if (feature ~ /\//) sub(/\/.*/, "", feature); else feature = ""
      }
      base = file; sub(/.*\//, "", base)
      form = (top == "wizardlib" && feature != "" && index(form_files, " " file " ") > 0)

      if (target ~ /(^|\/)\.\.\//) {
        wrong(file, line, "include \"" target "\" climbs out of its folder; name it from the source root")
        next
      }
      if (target !~ /\//) next
      target_top = target; sub(/\/.*/, "", target_top)
      if (!(target_top in may)) next
      if (index(may[top], " " target_top " ") == 0) {
        allowed = may[top]; sub(/^ /, "", allowed); sub(/ $/, "", allowed)
        wrong(file, line, "include \"" target "\" runs up or across a floor: " top "/ may include only " allowed)
        next
      }
      if (top == "platform" && target_top == "platform") {
        part = substr(file, length("platform/") + 1)
        target_part = substr(target, length("platform/") + 1)
        if (part ~ /\// && target_part ~ /\//) {
          sub(/\/.*/, "", part); sub(/\/.*/, "", target_part)
          if ((part in inner_may) && index(inner_may[part], " " target_part " ") == 0) {
            allowed = inner_may[part]; sub(/^ /, "", allowed); sub(/ $/, "", allowed)
            wrong(file, line, "include \"" target "\" runs up or across a floor inside platform: platform/" part "/ may include only platform/ " allowed)
            next
          }
        }
      }
      if (top == "wizardlib" && target_top == "wizardlib" && feature != "") {
        target_rest = substr(target, length("wizardlib/") + 1)
        if (target_rest ~ /\// && (feature in feature_may)) {
          target_feature = target_rest; sub(/\/.*/, "", target_feature)
          if (index(feature_may[feature], " " target_feature " ") == 0) {
            allowed = feature_may[feature]; sub(/^ /, "", allowed); sub(/ $/, "", allowed)
            wrong(file, line, "include \"" target "\" reaches into wizardlib/" target_feature "/: wizardlib/" feature "/ may include only wizardlib/ " allowed)
            next
          }
        }
      }
      target_base = target; sub(/.*\//, "", target_base)
      if (form && target_base ~ /_proxy\.h$/) {
        wrong(file, line, "include \"" target "\": a form reaches the host through its use cases, never through a host proxy")
        next
      }
      if (form && target ~ /^platform\/hostapi\// && index(form_values, " " target_base " ") == 0)
        wrong(file, line, "include \"" target "\": a form asks its use cases what the host holds or allows; from platform/hostapi it takes only plain values")
    }'
)

# A form shows and asks: the SQL of a step lives in its use case, not in the form. A string
# literal that reads as a statement counts; a comment does not.
sql='"[^"]*\b(select\b[^"]*\bfrom|insert[[:space:]]+into|update[[:space:]]+[^"[:space:]]+[[:space:]]+set|delete[[:space:]]+from)\b'
forms=()
for file in "${files[@]}"; do
  [[ $form_files == *" $file "* ]] && forms+=("$file")
done
if ((${#forms[@]} > 0)); then
  sql_report=$(grep -HniE "$sql" "${forms[@]}" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' |
    sed -E 's/^([^:]+:[0-9]+):.*/\1: SQL text in a form: it belongs in the form'"'"'s use case/' || true)
  [[ -n $sql_report ]] && report+=${report:+$'\n'}$sql_report
fi

if [[ -n $report ]]; then
  sort -t: -k1,1 -k2,2n <<<"$report"
  echo "$(wc -l <<<"$report") include(s) or statement(s) break the floors"
  exit 1
fi
echo "floors hold"

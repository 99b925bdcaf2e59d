#!/usr/bin/env bash
# The demo: first the shared routines on real files in a throw-away prefix; then a fresh
# host under the build folder, into which the module installs itself through the host's
# system update, and what that left in the host; at the end the host backed up, restored into a
# second prefix, and its passwords and keys read there. With FINORA_DB set (a PostgreSQL
# database, as make demo-postgres gives it), the host keeps its databases there instead of
# in SQLite files in the prefix.
set -euo pipefail
dir=${1:-build/release}
db=${FINORA_DB:-}

# The definitions of tables of one of the host's databases, as its engine keeps them:
# SQLite's own text of each, or the columns and their types from PostgreSQL's catalogue
# (where the names are lower case).
show_tables() {
  local host=$1 prefix=$2 database=$3
  shift 3
  local names
  names=$(printf "'%s', " "$@")
  names=${names%, }
  if [ -n "$db" ]; then
    "$host" sql --prefix "$prefix" "select table_name, column_name, data_type from information_schema.columns where table_schema = '$database' and table_name in (${names,,}) order by table_name, ordinal_position"
  else
    "$host" sql --prefix "$prefix" "select sql from $database..sqlite_master where name in ($names)"
  fi
}

# The first line of a text column (a PEM key's head), in the engine's own words.
first_line() {
  if [ -n "$db" ]; then
    echo "split_part($1, chr(10), 1)"
  else
    echo "substr($1, 1, instr($1, char(10)) - 1)"
  fi
}

routines_demo() {
  local bin="$dir/bin/finora-routines-demo"
  if [ ! -x "$bin" ]; then
    echo "demo: $bin is missing; build it first (make demo)" >&2
    exit 1
  fi
  local prefix
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/finora-demo-XXXXXX")
  trap "rm -rf '$prefix'" EXIT
  mkdir -p "$prefix/tmp"
  export FINORA_PREFIX="$prefix"
  export TMPDIR="$prefix/tmp"

  "$bin"

  echo "== Files left in the prefix"
  (cd "$prefix" && find . -type f | sort | while read -r f; do printf '%8s  %s\n' "$(stat -c %s "$f")" "$f"; done)
}

host_demo() {
  local host="$dir/bin/finora-host"
  if [ ! -x "$host" ]; then
    echo "demo: $host is missing; build it first (make demo)" >&2
    exit 1
  fi
  local prefix="$dir/demo/host"
  rm -rf "$prefix"
  unset FINORA_PREFIX FINORA_DB_SERVER

  # The person running the demo is the host's first administrator, and the contact person
  # that the registrations offer.
  local contact=(--fullname "Kari Nordmann" --email kari.nordmann@demo.example --phone 22334455)
  if [ -n "$db" ]; then
    echo "== A fresh host in $prefix, its databases on PostgreSQL"
    "$host" init --prefix "$prefix" --db "$db" "${contact[@]}"
  else
    echo "== A fresh host in $prefix"
    "$host" init --prefix "$prefix" "${contact[@]}"
  fi
  echo
  echo "== finora-host update: the set-up library installs the module"
  "$host" update --prefix "$prefix"
  echo
  echo "== finora-host update again: nothing more to do"
  "$host" update --prefix "$prefix"
  echo
  echo "== The module's entry in the host's list of modules"
  "$host" registry get --prefix "$prefix" 'HKEY_LOCAL_MACHINE\Software\Varndal\Kor32\Moduler' M15
  echo
  echo "== The module's tables"
  show_tables "$host" "$prefix" y bedrift
  show_tables "$host" "$prefix" a BankServiceSettings
  show_tables "$host" "$prefix" koradmin bankkey bankservicesettings
  echo
  echo "== The module's layouts"
  "$host" sql --prefix "$prefix" "select name, kind from koradmin..layouts order by name, kind"
  echo
  echo "== The remittance agreement's form (FinoraStartupRemit, latvx)"
  "$host" layout --prefix "$prefix" FinoraStartupRemit latvx | cut -f1-3,8-9
  echo
  echo "== The system updates the host keeps"
  "$host" sql --prefix "$prefix" "select key, description, action, status from koradmin..sysupdates"
}

# Prints a line of finora-cloud's log as text: a JSON string's escapes undone (line ends,
# quotation marks, backslashes).
json_text() {
  sed -e 's/\\r\\n/\n/g' -e 's/\\n/\n/g' -e 's/\\"/"/g' -e 's/\\\\/\\/g'
}

# A mail's quoted-printable body as text: soft line breaks joined, =XX bytes decoded.
quoted_printable() {
  sed -e ':a' -e '/=$/{N;s/=\n//;ba}' | sed -E 's/%/%%/g; s/\\/\\\\/g; s/=([0-9A-F]{2})/\\x\1/g' |
    while IFS= read -r line; do printf "$line\n"; done
}

# The remittance dashboard walked by a script on the same host and cloud: a communication
# agreement with its keys, the public key checked by OpenSSL, an account's remittance
# agreement and its document; then what the host stored (keys by their first PEM line,
# passwords as stored, encrypted).
dashboard_demo() {
  local host prefix out script
  host=$(realpath "$dir/bin/finora-host")
  prefix=$(realpath "$dir/demo/host")
  script=$(realpath "$(dirname "$0")/dashboard-demo.txt")
  out="$dir/demo/dashboard"
  rm -rf "$out"
  mkdir -p "$out"
  out=$(realpath "$out")

  echo "== finora-host dashboard --script scripts/dashboard-demo.txt: the remittance dashboard, files in $out"
  # The saved document is opened by a program that does nothing: the demo has no screen.
  (cd "$out" && FINORA_OPENER=true "$host" dashboard --prefix "$prefix" --script "$script")
  echo
  echo "== openssl pkey reads the exported public key"
  openssl pkey -pubin -in "$out/nets-public.pem" -noout
  echo "nets-public.pem: $(openssl pkey -pubin -in "$out/nets-public.pem" -noout -text | head -n 1)"
  echo
  echo "== The key letter for the renewed key (Nøkkelbrev.pdf, read by pdftotext)"
  if command -v pdftotext >/dev/null; then
    pdftotext "$out/Nøkkelbrev.pdf" - | sed -e '/^[[:space:]]*$/d' -e 's/^/  | /'
  fi
  echo
  echo "== The agreement's keys after the renewal: the new one in use, the one before retired"
  "$host" sql --prefix "$prefix" "select id, keyleft, $(first_line keypublic) as keypublic, $(first_line retiredpublic) as retiredpublic, retiredat, pendingpublic from koradmin..bankkey"
  echo
  echo "== The agreement document saved from Nets ($(stat -c %s "$out/NetsDirekteremittering.pdf") bytes)"
  if command -v pdftotext >/dev/null; then
    pdftotext "$out/NetsDirekteremittering.pdf" - | sed -e '/^[[:space:]]*$/d' -e 's/^/  | /'
  fi
  echo
  echo "== The communication agreement the host stored"
  "$host" sql --prefix "$prefix" "select id, name, kontaktperson, kontaktepost, kundeid, $(first_line keyprivate) as keyprivate, $(first_line keypublic) as keypublic, keypass from koradmin..bankkey"
  echo
  echo "== The remittance agreement the host stored"
  "$host" sql --prefix "$prefix" "select id, clientnr, serviceid, bankaccountno, bankkeyid, contactname, contactemail, servicepwd from koradmin..bankservicesettings"
  echo
  echo "== finora-host audit: who changed what in the walk above (no secret in it)"
  "$host" audit --prefix "$prefix"
  echo
  echo "== finora-host audit --verify: the trail's chain holds"
  "$host" audit --prefix "$prefix" --verify
}

# finora-cloud on free ports of 127.0.0.1, with its SMTP sink as the host's mail server;
# the wizard walked by a script against it on the host that host_demo made, and then two
# registrations: a new OCR agreement, and one for a company that has an agreement.
wizard_demo() {
  local host="$dir/bin/finora-host" cloud="$dir/bin/finora-cloud"
  local prefix="$dir/demo/host"
  if [ ! -x "$cloud" ]; then
    echo "demo: $cloud is missing; build it first (make demo)" >&2
    exit 1
  fi
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/finora-cloud-XXXXXX")
  local cloud_out="$work/cloud.out" cloud_log="$work/cloud.jsonl"
  "$cloud" --port 0 --smtp-port 0 --log "$cloud_log" >"$cloud_out" 2>&1 &
  local cloud_pid=$!
  trap "kill $cloud_pid 2>/dev/null; wait $cloud_pid 2>/dev/null; rm -rf '$work'" EXIT
  local url="" smtp_port=""
  for _ in $(seq 1 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$cloud_out" | head -n 1 || true)
    smtp_port=$(grep -o 'smtp://127\.0\.0\.1:[0-9]*' "$cloud_out" | head -n 1 | sed 's/.*://' || true)
    [ -n "$url" ] && [ -n "$smtp_port" ] && break
    sleep 0.1
  done
  if [ -z "$url" ] || [ -z "$smtp_port" ]; then
    echo "demo: finora-cloud did not start:" >&2
    cat "$cloud_out" >&2
    exit 1
  fi
  export FINORA_CLOUD_URL="$url"
  export FINORA_SMTP_PORT="$smtp_port"
  export NO_PROXY="127.0.0.1,localhost"

  echo "== finora-cloud listens on $url, its SMTP sink on port $smtp_port"
  echo
  echo "== finora-host wizard --script scripts/wizard-demo.txt: the OCR agreement wizard, first page to last"
  "$host" wizard --prefix "$prefix" --script "$(dirname "$0")/wizard-demo.txt"
  echo
  echo "== The storage account the host keeps for the client"
  "$host" sql --prefix "$prefix" "select clientnr, name, prefix, syncflag from koradmin..kor24domains"

  # With the storage account made, the walk to "Fullfør" is short.
  local register="$work/register.txt"
  cat >"$register" <<'SCRIPT'
click Neste
tick chkApprove
click Neste
click Neste
click Fullfør
click Lukk
SCRIPT

  echo
  echo "== finora-host wizard: register a new OCR agreement with Fullfør"
  "$host" wizard --prefix "$prefix" --script "$register"
  echo
  echo "== The registration finora-cloud received"
  grep '"path":"/api/nets/register"' "$cloud_log" | tail -n 1 | sed -E 's/^\{"body":"(.*)","headers":.*/\1/' | json_text
  echo
  echo "== The service settings the host saved, and the company's OCR agreement mark"
  "$host" sql --prefix "$prefix" "select id, clientnr, serviceid, account, contactname, contactemail, contactphone, fullauto, getfiles, isactive from a..BankServiceSettings"
  "$host" sql --prefix "$prefix" "select OCRAvtaleID from y..bedrift"

  # finora-cloud takes a signed registration once, and the signature counts whole seconds:
  # the same registration again, as a user's own later try, comes in a second of its own.
  sleep 1
  echo
  echo "== finora-host wizard: register again; the company now has an agreement, so Nets is told of the change"
  "$host" wizard --prefix "$prefix" --script "$register"
  echo
  echo "== The notice finora-cloud's SMTP sink received"
  local mail
  mail=$(grep '"scheme":"smtp"' "$cloud_log" | tail -n 1)
  echo "envelope from: $(printf '%s' "$mail" | grep -o '"mail_from":"[^"]*"' | cut -d'"' -f4)"
  echo "envelope to:   $(printf '%s' "$mail" | grep -o '"rcpt_to":\[[^]]*\]' | sed -e 's/.*\[//' -e 's/\]//' -e 's/"//g')"
  local message
  message=$(printf '%s' "$mail" | sed -E 's/.*"data":"(.*)"\}$/\1/' | json_text | tr -d '\r')
  # The head as sent; the body quoted-printable, shown as text.
  {
    printf '%s\n' "$message" | sed '/^$/q'
    printf '%s\n' "$message" | sed '1,/^$/d' | quoted_printable
  } | sed 's/^/  | /'

  echo
  dashboard_demo
}

# The demo host backed up into one encrypted file, restored into a second prefix (on
# PostgreSQL into a second, empty database), and read there: the dashboard opens the
# agreements with their passwords, and the restored private key opens under its key password.
backup_demo() {
  local host prefix restored backup work target=""
  host=$(realpath "$dir/bin/finora-host")
  prefix=$(realpath "$dir/demo/host")
  restored="$(realpath "$dir/demo")/restored"
  backup="$(realpath "$dir/demo")/host.finora-backup"
  rm -rf "$restored" "$backup"
  work=$(mktemp -d "${TMPDIR:-/tmp}/finora-backup-demo-XXXXXX")
  trap "rm -rf '$work'" RETURN
  # The passphrase from a file of the user's own; a person is asked for it without echo.
  (umask 077 && echo "Demo-frase for sikkerhetskopien" >"$work/passphrase")

  echo "== finora-host backup: the demo host in one encrypted file"
  "$host" backup --prefix "$prefix" --out "$backup" --passphrase-file "$work/passphrase"
  echo "$(basename "$backup"): $(stat -c '%s bytes, mode %a' "$backup"), begins with $(head -c 8 "$backup")"
  echo
  local restore_args=()
  if [ -n "$db" ]; then
    target="${db/dbname=finora_demo/dbname=finora_demo_restored}"
    psql "$db" -X -q -v ON_ERROR_STOP=1 -c 'set client_min_messages = warning' -c 'drop database if exists finora_demo_restored' -c 'create database finora_demo_restored'
    restore_args=(--db "$target")
    echo "== finora-host restore into $restored, its databases into the empty database finora_demo_restored"
  else
    echo "== finora-host restore into $restored"
  fi
  "$host" restore "$backup" --prefix "$restored" --passphrase-file "$work/passphrase" "${restore_args[@]}"
  echo
  # Commands of the restored host take its own database, not the demo's FINORA_DB.
  local env_db=(env -u FINORA_DB)
  [ -n "$target" ] && env_db=(env FINORA_DB="$target")
  echo "== The restored host's dashboard opens the agreements with their passwords (masked in the transcript: 18 characters each, as typed)"
  printf 'select RC 0\nselect RCrem 15031234562\ncommand fil_lukk\n' >"$work/show.txt"
  (cd "$work" && "${env_db[@]}" "$host" dashboard --prefix "$restored" --script "$work/show.txt") |
    grep -E 'key_private_pwd|agreement_pwd "|message box' || true
  echo
  echo "== The restored private key opens with openssl under the key password"
  "${env_db[@]}" "$host" sql --prefix "$restored" "select keyprivate from koradmin..bankkey" | sed -n 2p |
    sed 's/\\n/\n/g' >"$work/private.pem"
  openssl pkey -in "$work/private.pem" -passin pass:Demo-nøkkelpassord -noout && echo "private.pem: opens, $(openssl pkey -in "$work/private.pem" -passin pass:Demo-nøkkelpassord -noout -text | head -n 1)"
}

# What the demo showed, where its host stays, and how to go on at the keyboard.
closing_block() {
  local host="$dir/bin/finora-host" cloud="$dir/bin/finora-cloud" prefix="$dir/demo/host"
  echo
  echo "== Done"
  echo "Shown: the shared routines on real files; a fresh host that the module installed itself"
  echo "in; the OCR wizard making a storage account and registering twice with a local"
  echo "finora-cloud; the remittance dashboard with keys, an agreement and its Nets document,"
  echo "and the trail of it; the host backed up and restored."
  if [ -n "$db" ]; then
    echo "The demo host was in $prefix; its PostgreSQL server is stopped again."
    return
  fi
  echo "The demo host stays in $prefix. Try it at the keyboard:"
  echo "  $cloud --smtp-port 2525 --log /tmp/finora-cloud.jsonl   # in a second terminal"
  echo "  $host wizard --prefix $prefix --no-gui"
  echo "  $host dashboard --prefix $prefix --no-gui"
}

(routines_demo)
echo
host_demo
echo
(wizard_demo)
echo
(backup_demo)
closing_block

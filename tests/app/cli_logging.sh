#!/usr/bin/env bash
# What the tool logs under its categories, through the real executable: the command
# line keeps its own output and logs warnings only, QT_LOGGING_RULES asks for more;
# never the password.
#   cli_logging.sh TAVLO
set -euo pipefail
TOOL="$1"
source "$(dirname "${BASH_SOURCE[0]}")/isolated_user.sh"
export LC_ALL=C.UTF-8
unset QT_LOGGING_RULES QT_MESSAGE_PATTERN
mkdir -p "$WORK/sheets"
SECRET='Log-Never-Shows-4711'
"$TOOL" demo-db "$WORK/demo.db"
"$TOOL" settings set SERVER NAME "sqlite:$WORK/demo.db"
"$TOOL" settings set DIRSET POPATH "$WORK/sheets"
printf '%s\n' "$SECRET" | "$TOOL" settings set SERVER PASSWORD

"$TOOL" print PO-2026-0001 2>"$WORK/quiet" || fail "print failed: $(cat "$WORK/quiet")"
! grep -q 'tavlo\.' "$WORK/quiet" || fail "the command line logged information unasked: $(cat "$WORK/quiet")"

QT_LOGGING_RULES='tavlo.print.info=true' "$TOOL" print PO-2026-0001 2>"$WORK/asked" ||
    fail "print failed: $(cat "$WORK/asked")"
grep -q "^tavlo.print: PO PO-2026-0001: saved $WORK/sheets/PO-2026-0001.xls" "$WORK/asked" ||
    fail "no log line of the PO printed: $(cat "$WORK/asked")"

# The office's start and end, asked for.
QT_LOGGING_RULES='tavlo.office.info=true' "$TOOL" print PO-2026-0001 2>"$WORK/office" ||
    fail "print failed: $(cat "$WORK/office")"
grep -Eq '^tavlo.office: office started: pid [0-9]+, in [0-9]+ ms$' "$WORK/office" ||
    fail "no log line of the office's start: $(cat "$WORK/office")"
grep -q '^tavlo.office: office ended$' "$WORK/office" ||
    fail "no log line of the office's end: $(cat "$WORK/office")"
! grep -q 'killed\|did not' "$WORK/office" || fail "a clean end logged as a fault: $(cat "$WORK/office")"

# A database that is not there: a warning naming the server, without being asked.
"$TOOL" settings set SERVER NAME "sqlite:$WORK/gone.db"
if "$TOOL" print PO-2026-0001 2>"$WORK/failed"; then fail "print without a database succeeded"; fi
grep -q "^tavlo.db: cannot connect to server \"sqlite:$WORK/gone.db\"" "$WORK/failed" ||
    fail "no log line of the failed connection: $(cat "$WORK/failed")"
grep -q '^tavlo.print: PO PO-2026-0001: nothing done; failed: error ' "$WORK/failed" ||
    fail "no log line of the failed PO: $(cat "$WORK/failed")"

for f in quiet asked office failed; do
    ! grep -q "$SECRET" "$WORK/$f" || fail "the password reached the log ($f)"
done
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# The scheduled backup's systemd units as systemd reads them.
#
#   units_test.sh GENERATOR BOXKEEPER UNIT_SOURCE_DIR INSTALLED_UNIT_DIR
#
# Lays out a throw-away root as the package installs it (the units, the
# program at /usr/bin/boxkeeper, the system's targets), writes sample
# configurations into its /etc/boxkeeper, runs the generator over them and
# checks with systemd-analyze:
#   - verify passes the service and timer of each good configuration, and
#     fails the timer of a manual or a refused one (no schedule);
#   - the settings systemd loaded: OnCalendar= and ReadWritePaths= of a
#     folder with blanks, quotes and a percent sign;
#   - the days systemd picks for the monthly schedules fall as the desktop
#     program's monthly rule says (the month's last day for 29 to 31).
# Exit 77 (skipped) when systemd-analyze is not installed or cannot run.
set -euo pipefail
generator=$1 boxkeeper=$2 source=$3 unit_dir=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed (Debian package systemd)"
  exit 77
fi
if ! systemd-analyze calendar daily >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze cannot run here: $(systemd-analyze calendar daily 2>&1 | head -1)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/boxkeeper-units.XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root$unit_dir" "$root/usr/bin" "$root/etc/boxkeeper" "$root/etc/systemd/system"
cp "$source/boxkeeper-backup@.service" "$source/boxkeeper-backup@.timer" "$root$unit_dir/"
# The dependencies every unit gets (sysinit.target, timers.target, ...).
for d in /usr/lib/systemd/system /lib/systemd/system; do
  [ -d "$d" ] && cp -Ln "$d"/*.target "$root$unit_dir/" 2>/dev/null || true
done
cp "$boxkeeper" "$root/usr/bin/boxkeeper"

conf() {  # conf NAME TEXT [MODE]
  printf '%s' "$2" >"$root/etc/boxkeeper/$1.conf"
  chmod "${3:-600}" "$root/etc/boxkeeper/$1.conf"
}
odd_folder='/srv/box backups/%i 100% "sure"'
conf office "address = 192.0.2.10
archive-folder = $odd_folder
schedule = daily 02:30
keep = 14
"
conf office-a 'address = 192.0.2.11
archive-folder = /srv/office-a
schedule = monthly 31 01:15
'
conf floor-2 'address = 192.0.2.12
archive-folder = /srv/floor-2
schedule = monthly 30 23:00
'
conf scanner 'address = 192.0.2.13
archive-folder = /srv/scanner
schedule = manual
'
conf typo 'address = 192.0.2.14
archive-folder = /srv/typo
schedul = daily
'

# --- the generator -----------------------------------------------------------
# systemd gives it three folders; the units go into the first. Here that is
# the root's /etc/systemd/system, which systemd-analyze reads (--root does
# not run generators), with the same meaning for drop-ins and wants links.
if ! BOXKEEPER_CONFIG_DIR="$root/etc/boxkeeper" "$generator" \
     "$root/etc/systemd/system" "$work/early" "$work/late" 2>"$work/generator.log"; then
  fail "the generator failed: $(cat "$work/generator.log")"
fi
grep -qF "typo.conf: line 3: unknown key 'schedul' (did you mean 'schedule'?); no timer for it" \
  "$work/generator.log" || fail "the generator did not name the refused configuration: $(cat "$work/generator.log")"
[ "$(wc -l <"$work/generator.log")" -eq 1 ] || fail "the generator said more: $(cat "$work/generator.log")"
for name in office office-a floor-2; do
  link=$root/etc/systemd/system/timers.target.wants/boxkeeper-backup@$name.timer
  [ "$(readlink "$link")" = "$unit_dir/boxkeeper-backup@.timer" ] || fail "$name: no wants link to the timer template"
done
for name in scanner typo; do
  [ ! -e "$root/etc/systemd/system/timers.target.wants/boxkeeper-backup@$name.timer" ] ||
    fail "$name: its timer is started although it has no schedule"
done

# --- systemd-analyze verify ----------------------------------------------------
verify() { SYSTEMD_LOG_LEVEL=${level:-info} systemd-analyze verify --man=no --root="$root" "$@"; }
good=(boxkeeper-backup@office.service boxkeeper-backup@office.timer
      boxkeeper-backup@office-a.service boxkeeper-backup@office-a.timer
      boxkeeper-backup@floor-2.timer boxkeeper-backup@scanner.service)
if ! verify "${good[@]}" >"$work/verify.log" 2>&1; then
  fail "systemd-analyze verify: $(cat "$work/verify.log")"
elif grep -q boxkeeper "$work/verify.log"; then
  fail "systemd-analyze verify warns: $(cat "$work/verify.log")"
else
  echo "ok: systemd-analyze verify ${good[*]}"
fi
for unit in boxkeeper-backup@scanner.timer boxkeeper-backup@typo.timer; do
  if verify "$unit" >"$work/verify.log" 2>&1; then
    fail "$unit passes verify without a schedule"
  elif ! grep -q "lacks value setting" "$work/verify.log"; then
    fail "$unit: $(cat "$work/verify.log")"
  fi
done

# The settings as systemd loaded them (its debug dump of each unit).
level=debug verify boxkeeper-backup@office.service boxkeeper-backup@office.timer \
  boxkeeper-backup@office-a.timer >"$work/dump.log" 2>&1 || true
grep -qF "ReadWritePaths: -$odd_folder" "$work/dump.log" ||
  fail "the archive folder did not reach ReadWritePaths: $(grep ReadWritePaths "$work/dump.log")"
grep -qF "OnCalendar: *-*-* 02:30:00" "$work/dump.log" ||
  fail "the daily schedule did not reach the timer: $(grep OnCalendar "$work/dump.log")"
grep -qF "Command Line: /usr/bin/boxkeeper backup --config /etc/boxkeeper/office.conf " "$work/dump.log" ||
  fail "the service does not back up per /etc/boxkeeper/office.conf: $(grep 'Command Line' "$work/dump.log")"
for env in ZELT_PROGRAMDATA_DIR=/run/boxkeeper-backup/office ZELT_TEMP_DIR=/var/log/boxkeeper/office; do
  grep -qF "Environment: $env" "$work/dump.log" ||
    fail "not the configuration's own folder: $env; $(grep 'Environment:' "$work/dump.log")"
done

# --- the days systemd picks ------------------------------------------------------
# next_days NAME BASE COUNT: the first COUNT times after BASE (UTC) of the
# timer drop-in of configuration NAME, one "YYYY-MM-DD HH:MM" a line.
next_days() {
  local dropin=$root/etc/systemd/system/boxkeeper-backup@$1.timer.d/50-schedule.conf
  mapfile -t exprs < <(sed -n 's/^OnCalendar=//p' "$dropin")
  TZ=UTC systemd-analyze calendar --base-time="$2 UTC" --iterations="$3" "${exprs[@]}" |
    sed -n 's/^ *\(Next elapse\|Iter\. #[0-9]*\): [A-Za-z]* \([0-9-]* [0-9:]*\):00 UTC$/\2/p' |
    sort | head -n "$3" | tr '\n' ' '
}
expect_days() {  # expect_days NAME BASE "DAYS..."
  local got
  got=$(next_days "$1" "$2" "$(wc -w <<<"$3" | awk '{print $1/2}')")
  [ "$got" = "$3 " ] || fail "$1 after $2: systemd picks '$got', expected '$3 '"
}
# Day 31: every month's last day (30 April, 28 or 29 February).
expect_days office-a "2027-01-31 12:00:00" \
  "2027-02-28 01:15 2027-03-31 01:15 2027-04-30 01:15 2027-05-31 01:15 2027-06-30 01:15"
expect_days office-a "2028-01-31 12:00:00" "2028-02-29 01:15 2028-03-31 01:15"
# Day 30: the 30th, and February's last day.
expect_days floor-2 "2027-01-01 00:00:00" \
  "2027-01-30 23:00 2027-02-28 23:00 2027-03-30 23:00 2027-04-30 23:00"
expect_days floor-2 "2028-02-01 00:00:00" "2028-02-29 23:00 2028-03-30 23:00"
# Daily at 02:30, the same day when that is still to come.
expect_days office "2027-03-01 01:00:00" "2027-03-01 02:30 2027-03-02 02:30"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "systemd units test passed"

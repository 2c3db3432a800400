#!/usr/bin/env bash
# The whole-program check of city-host, in a temporary folder and on free ports:
# 1. `city-host serve` runs; the web build's page is opened from it in headless Chromium and two
#    desktop games start through `city-host play --server`. Each prints a "CITY HOST" line with the
#    link up, the start description it got, the music state and its rate; a scripted friend joins
#    the room and moves, and the changed mark list reaches all three (the games' minimaps and the
#    page's "data-symbols" keep it).
# 2. While they run, hostile clients meet the real programs: a line naming another's id is stamped
#    with the sender's own; a wrong key, a page without a token or with a false one, garbage, lines
#    over the cap (page and pipe), 10,000 lines at once and silent connections (page port and pipe)
#    are each closed with one log line, and the games and the page stay linked.
#    Clients claiming another's name, with no secret or a wrong one, as a page and as a game, are
#    each refused with one log line while the owners go on; an owner's kept secret lets it in again,
#    the page's from the browser's storage. The secrets live in 0600 files of 0700 folders and
#    appear in no log, no game's output and not in the store in the clear. The host that `play`
#    runs in its own process does the same for its game.
# 3. An acknowledged account write survives `kill -9` of the host, read back after a restart on
#    the same folder and port; a locked and two damaged store files each give one clear line and
#    keep every byte.
#   host_check.sh CITY_HOST CITY ROOT WEB_DIR
# Prints PASS/FAIL lines and "host: N passed, M failed"; exit 0, 1 on a failure, 77 when the web
# build is missing (a failure under CITY_NO_SKIP=1).
set -uo pipefail
host=$1 city=$2 root=$3 web=$4
tmp=$(mktemp -d "${TMPDIR:-/tmp}/city-host-check.XXXXXX")
# Scripted clients keep their accounts' secrets here, not in the user's own folder.
export XDG_DATA_HOME="$tmp/home"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
passed=0 failed=0 skipped=0
pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# wait_for FILE REGEX SECONDS: true once a line of FILE matches.
wait_for() {
  local until=$((SECONDS + $3))
  while ((SECONDS < until)); do
    grep -Eq -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
# once FILE REGEX: exactly one line of FILE matches.
once() { [ "$(grep -Ec -- "$2" "$1" 2>/dev/null)" = 1 ]; }
never() { ! grep -Eq -- "$2" "$1" 2>/dev/null; }
# stays_linked FILE: once a "CITY HOST" line of FILE says linked=1, none says linked=0 (a page's
# second visit, "AGAIN", aside).
stays_linked() {
  awk '/^(PAGE )?CITY HOST/ { if (/linked=1/) up = 1; else if (up && /linked=0/) bad = 1 } END { exit !(up && !bad) }' "$1"
}
show() { echo "--- $1"; tail -n "${2:-15}" "$1" 2>/dev/null; }

serve_pid=0 port=0
# start_serve NAME DATA [PORT]: the host in the background on PORT, else a free port.
start_serve() {
  "$host" serve --port "${3:-0}" --data "$2" --web "$web" >"$tmp/$1.out" 2>"$tmp/$1.err" &
  serve_pid=$!
  pids+=("$serve_pid")
  wait_for "$tmp/$1.out" 'serving http://' 10 || return 1
  port=$(grep -Eo '127\.0\.0\.1:[0-9]+' "$tmp/$1.out" | head -1 | cut -d: -f2)
}
# client NAME PLAYER SCRIPT: a scripted page-like client; its output in NAME.out.
client() { "$host" script --server "http://127.0.0.1:$port/" --player "$2" "$3" >"$tmp/$1.out" 2>&1; }
# piped NAME SCRIPT [PLAYER]: a scripted game on the pipe of `play --server` (it stands in for `city`).
piped() {
  "$host" play --server "http://127.0.0.1:$port/" --player "${3:-$1}" --city "$host" -- script "$2" \
    >"$tmp/$1.out" 2>"$tmp/$1.err"
}
# thief NAME PLAYER SCRIPT: a client of another user (no secrets of ours) claiming PLAYER.
thief() { XDG_DATA_HOME="$tmp/home-thief" client "$@"; }
write() { printf '%s\n' "${@:2}" >"$tmp/$1"; }

# ---- 1. two games and a page ----------------------------------------------------------------------
if ! start_serve serve "$tmp/data"; then
  fail "city-host serve starts"
  show "$tmp/serve.err"
  echo "host: $passed passed, $((failed)) failed"
  exit 1
fi
pass "city-host serve starts on port $port"

page=0
if [ -f "$web/city.html" ]; then
  page=1
  node "$root/tests/checks/host/host_page.mjs" "http://127.0.0.1:$port/?player=%D0%92%D0%B8%D0%BA%D0%B0" 170 - 120 \
    >"$tmp/page.out" 2>&1 &
  page_pid=$!
  pids+=($page_pid)
  check "the web page links to the host and gets its start description" \
    wait_for "$tmp/page.out" 'CITY HOST linked=1 entry=landing:start marks=0 first=- music=1 rate=30' 150
else
  echo "SKIP the web page: no web build in $web (scripts/web)"
  skipped=1
fi

games=()
for who in anna boris; do
  (cd "$root" && XDG_DATA_HOME="$tmp/home-$who" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy CITY_FRAMES=2700 \
    exec "$host" play --server "http://127.0.0.1:$port/" --player "$who" --city "$city" \
    >"$tmp/$who.out" 2>"$tmp/$who.err") &
  games+=($!)
  pids+=($!)
done
for who in anna boris; do
  check "game $who links to the host and gets its start description" \
    wait_for "$tmp/$who.out" 'CITY HOST t=[0-9.]+ linked=1 entry=landing:start marks=0 first=- music=1 rate=30' 30
done

# A friend joins 20 m east and 10 m south of the room's origin, then drives 100 m on.
join='{"op":"join","pose":{"east":20,"south":10,"angle":0,"speed":0,"car":true,"tint":1},"kit":17715,"details":960}'
move='{"op":"move","pose":{"east":120,"south":10,"angle":0,"speed":5,"car":true,"tint":1},"kit":17715,"details":960}'
write friend.txt 'expect ^\{"secret":"\(kept\)"\}$' "send $join" 'sleep 2500' "send $move" 'sleep 2500' 'sync'
client friend Глеб "$tmp/friend.txt" &
friend=$!
for file in anna.out boris.out page.out; do
  [ "$file" = page.out ] && [ $page = 0 ] && continue
  # The page prints only when a frame of its own sees a change, and on a loaded machine its frames
  # can be slower than the 2.5 s the first pose stands: there either pose shows the mark arrived.
  if [ "$file" = page.out ]; then
    check "the friend's mark reaches page" wait_for "$tmp/$file" 'CITY HOST .*marks=1 first=-(471|371),-674,2 ' 40
  else
    check "the friend's mark reaches ${file%.out}" wait_for "$tmp/$file" 'CITY HOST .*marks=1 first=-471,-674,2 ' 20
  fi
  check "his moved mark reaches ${file%.out}" wait_for "$tmp/$file" 'CITY HOST .*marks=1 first=-371,-674,2 ' 20
  [ "$file" = page.out ] || check "the minimap of ${file%.out} keeps his mark" wait_for "$tmp/$file" 'CITY RADAR .* marks=1 ' 5
done
if [ $page = 1 ]; then
  check "the page's minimap keeps his mark as the games' do (data-symbols)" wait_for "$tmp/page.out" '^PAGE data-symbols=1$' 10
fi
wait $friend

# ---- 2. hostile clients while the games run -------------------------------------------------------
phrase_a='{"op":"phrase","peer":$1,"code":2,"from":999,"id":999,"mine":true,"name":"Глеб"}'
write stamp_a.txt "send ${join/20/30}" 'expect "people":\[\{[^\]]*"id":([0-9]+)' 'sleep 500' "send $phrase_a" \
  'expect "mine":true' 'sync'
write stamp_b.txt 'sleep 300' "send ${join/20/40}" 'expect "people":\[\{[^\]]*"id":([0-9]+)' \
  'expect ^@\{"code":2,"op":"phrase","peer":$1\}$' 'sync'
write wrong_key.txt 'key 000000000000000000000000000000000000000000000000' 'closed 8000'
write no_token.txt 'notoken' 'closed 10000'
write false_token.txt 'token 0123456789abcdef0123456789abcdef' 'closed 8000'
write garbage.txt 'send hello there' 'closed 8000'
write long.txt 'long 40000' 'closed 8000'
write flood.txt 'flood 10000 {"op":"sync","n":1}' 'closed 10000'
write silent_pipe.txt 'nokey' 'closed 10000'
write refused.txt 'expect ^\{"refused":"secret"\}$' 'closed 8000'
write wrong_secret.txt "secret $(printf '0%.0s' {1..64})" 'expect ^\{"refused":"secret"\}$' 'closed 8000'
write stolen_pipe.txt 'closed 10000'
hostile=()
client stamp_a Рита "$tmp/stamp_a.txt" & hostile+=($!)
client stamp_b Сева "$tmp/stamp_b.txt" & hostile+=($!)
piped wrong_key "$tmp/wrong_key.txt" & hostile+=($!)
client no_token x "$tmp/no_token.txt" & hostile+=($!)
client false_token x "$tmp/false_token.txt" & hostile+=($!)
client garbage x1 "$tmp/garbage.txt" & hostile+=($!)
client long x2 "$tmp/long.txt" & hostile+=($!)
piped long_pipe "$tmp/long.txt" & hostile+=($!)
client flood x3 "$tmp/flood.txt" & hostile+=($!)
thief claim_anna anna "$tmp/refused.txt" & hostile+=($!)
thief claim_boris boris "$tmp/wrong_secret.txt" & hostile+=($!)
XDG_DATA_HOME="$tmp/home-thief" piped stolen_pipe "$tmp/stolen_pipe.txt" Глеб & hostile+=($!)
piped silent_pipe "$tmp/silent_pipe.txt" & hostile+=($!)
# A connection to the page port that never says anything.
(exec 3<>"/dev/tcp/127.0.0.1/$port" && sleep 8) & hostile+=($!)
wait "${hostile[@]}"

check "a line naming another's id goes out stamped with the sender's" grep -q 'SCRIPT done' "$tmp/stamp_b.out"
check "the sender sees it as his own" grep -q 'SCRIPT done' "$tmp/stamp_a.out"
check "a wrong key is refused with one line" once "$tmp/wrong_key.err" 'refused a game connection from 127\.0\.0\.1: wrong key'
check "a page without its token is closed with one line" once "$tmp/serve.err" 'that sent no token'
check "a page with a false token is refused with one line" once "$tmp/serve.err" 'no valid token'
check "garbage closes the client with one line" once "$tmp/serve.err" 'not a room line'
check "a page line over the cap closes it with one line" once "$tmp/serve.err" 'closed a page that sent a line over 32768 bytes'
check "a pipe line over the cap closes the game with one line" once "$tmp/long_pipe.err" 'closed a game that sent a line over 32768 bytes'
check "10,000 lines at once close the client with one line" once "$tmp/serve.err" 'flooding'
check "a silent connection is closed with one line" once "$tmp/serve.err" 'closed a silent connection from 127\.0\.0\.1'
check "a silent game pipe is closed with one line" once "$tmp/silent_pipe.err" 'closed a silent game connection'
check "a page-like client claiming another's name without its secret is refused with one line" \
  once "$tmp/serve.err" 'refused the account "anna" to a client at 127\.0\.0\.1: no secret presented \(1 in a row'
check "one claiming it with a wrong secret is refused with one line" \
  once "$tmp/serve.err" 'refused the account "boris" to a client at 127\.0\.0\.1: wrong secret \(1 in a row'
check "a game claiming another's name is refused with one line" once "$tmp/serve.err" 'refused the account "Глеб"'
check "and its player is told why" once "$tmp/stolen_pipe.err" 'refused the player: that name belongs to another'
for f in wrong_key no_token false_token garbage long long_pipe flood silent_pipe claim_anna claim_boris stolen_pipe; do
  grep -q 'SCRIPT done' "$tmp/$f.out" || { fail "the host closed the $f client"; show "$tmp/$f.out" 5; }
done

for who in anna boris; do
  wait "${games[0]}"
  games=("${games[@]:1}")
done
for who in anna boris; do
  check "game $who ran to its end" grep -q '^CITY RUN ' "$tmp/$who.out"
  check "game $who stayed linked throughout" stays_linked "$tmp/$who.out"
done
if [ $page = 1 ]; then
  check "the page stayed linked throughout" stays_linked "$tmp/page.out"
  never "$tmp/page.out" 'PAGE exception' || show "$tmp/page.out"
fi

# The owners come back with their kept secrets: a scripted friend, and the page from its storage.
write again.txt 'sync'
client friend_again Глеб "$tmp/again.txt"
check "a client's kept secret lets it in again" grep -q 'SCRIPT done' "$tmp/friend_again.out"
for who in anna Глеб Вика; do
  [ $who = Вика ] && [ $page = 0 ] && continue
  check "the account of $who was registered once" once "$tmp/serve.err" "registered the new account \"$who\""
done
if [ $page = 1 ]; then
  # The page opens once more in the same browser.
  kill -USR2 "$page_pid"
  wait "$page_pid"
  check "the page presents its kept secret and links again" grep -q '^AGAIN CITY HOST linked=1' "$tmp/page.out"
fi
check "no owner was refused: three refusals in all" test "$(grep -c 'refused the account' "$tmp/serve.err")" = 3
secrets="$tmp/home-anna/city-host/secrets"
check "play keeps a game's secret in a 0600 file of a 0700 folder" \
  test "$(stat -c %a "$secrets" "$(dirname "$secrets")" 2>/dev/null | tr '\n' ' ')" = "600 700 "
secret=$(cut -f3 "$secrets" 2>/dev/null)
check "the secret is there" test ${#secret} = 64
check "and nowhere else: not in a log, a game's output or the store" \
  bash -c '! grep -rqF -- "$1" "$2"/*.out "$2"/*.err "$2"/data' - "$secret" "$tmp"

# The host that `play` runs in its own process claims the account the same way: its owner comes
# back with the secret it kept, another user's game is refused and told why, and plays on alone.
write own.txt 'sync'
write own_thief.txt 'closed 10000'
# own NAME HOME SCRIPT: `play` without --server, on its own store, as Лиза of the user at HOME.
own() {
  XDG_DATA_HOME="$2" "$host" play --data "$tmp/own" --player Лиза --city "$host" -- script "$3" \
    >"$tmp/$1.out" 2>"$tmp/$1.err"
}
own own_first "$tmp/home-own" "$tmp/own.txt"
own own_again "$tmp/home-own" "$tmp/own.txt"
own own_thief "$tmp/home-thief" "$tmp/own_thief.txt"
check "play's own host registers its player and lets its kept secret in again" \
  bash -c 'grep -q "SCRIPT done" "$1/own_first.out" && grep -q "SCRIPT done" "$1/own_again.out" &&
    ! grep -q refused "$1/own_again.err"' - "$tmp"
check "another user's game is refused there with one line" \
  once "$tmp/own_thief.err" 'refused the account "Лиза" to the game on the loopback pipe: no secret presented'
check "and told why" once "$tmp/own_thief.err" 'the game goes on without the host: that name belongs to another'
grep -q 'SCRIPT done' "$tmp/own_thief.out" || { fail "the refused game's pipe was not closed"; show "$tmp/own_thief.out" 5; }
own_secret=$(cut -f3 "$tmp/home-own/city-host/secrets" 2>/dev/null)
check "its secret is kept by the store's path, and not in the store" \
  bash -c 'test ${#2} = 64 && grep -q "^$(realpath "$1/own/accounts.db")	Лиза	" "$1/home-own/city-host/secrets" &&
    ! grep -rqF -- "$2" "$1"/own "$1"/own_*.out "$1"/own_*.err' - "$tmp" "$own_secret"

# ---- 3. the store: kill -9, lock, damage ------------------------------------------------------------
write career.txt 'send {"data":[4321,55,[700],-480,-690,true],"op":"career"}' 'sync'
client career Дина "$tmp/career.txt"
check "an account write is acknowledged" grep -q 'SCRIPT done' "$tmp/career.out"
kill -9 "$serve_pid"
wait "$serve_pid" 2>/dev/null
check "the host restarts on the same folder after kill -9" start_serve again "$tmp/data" "$port"
write read.txt 'expect ^\[1,\[\],\[-480,-690,"resumeWalk",-1,\[4321,55,\[700\]\]\]\]$'
client read Дина "$tmp/read.txt"
check "the acknowledged write is read back" grep -q 'SCRIPT done' "$tmp/read.out"

store="$tmp/data/accounts.db"
timeout 20 "$host" serve --port 0 --data "$tmp/data" >"$tmp/locked.out" 2>"$tmp/locked.err"
code=$?
check "a second host on a locked store stops with one clear line" \
  test $code = 1 -a "$(wc -l <"$tmp/locked.err")" = 1
check "the locked line says why" grep -q 'is in use by another program' "$tmp/locked.err"
write sync.txt 'sync'
client still Дина "$tmp/sync.txt"
check "the host that holds the store goes on" grep -q 'SCRIPT done' "$tmp/still.out"
kill "$serve_pid"
wait "$serve_pid" 2>/dev/null

mkdir -p "$tmp/garbage" "$tmp/torn"
head -c 8192 /dev/zero | tr '\0' 'z' >"$tmp/garbage/accounts.db"
cp "$store" "$tmp/torn/accounts.db"
printf 'this page was overwritten' | dd of="$tmp/torn/accounts.db" bs=1 seek=4096 conv=notrunc status=none
for bad in garbage torn; do
  before=$(sha256sum <"$tmp/$bad/accounts.db")
  timeout 20 "$host" serve --port 0 --data "$tmp/$bad" >"$tmp/$bad.out" 2>"$tmp/$bad.err"
  code=$?
  check "a damaged store ($bad) stops the host with one clear line" \
    test $code = 1 -a "$(wc -l <"$tmp/$bad.err")" = 1
  check "the damaged line ($bad) says so" grep -q 'is damaged' "$tmp/$bad.err"
  check "the damaged store ($bad) keeps every byte" test "$before" = "$(sha256sum <"$tmp/$bad/accounts.db")"
done

if [ $failed -gt 0 ]; then
  for f in serve.err anna.out anna.err boris.err page.out; do show "$tmp/$f"; done
fi
echo "host: $passed passed, $failed failed"
if [ $failed -gt 0 ]; then exit 1; fi
if [ $skipped = 1 ]; then
  [ "${CITY_NO_SKIP:-0}" = 1 ] && { echo "host: the web page must be checked here (CITY_NO_SKIP)"; exit 1; }
  exit 77
fi
exit 0

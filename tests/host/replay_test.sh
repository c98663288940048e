#!/bin/sh
# lanternix --replay: every demo walkthrough recorded and replayed with
# --expect (folders and packed forms), a changed expected line, seeds,
# errors stored by the engine, comments, saves kept out of the player's
# folders, and the exit statuses.
# Usage: replay_test.sh PATH/TO/lanternix PATH/TO/lanternix-pack
set -u
player=$1
build=$(dirname "$player")
games=$build/data/games
. "$(dirname "$0")/support.sh"
# The replay writes nothing into the player's own folders.
export XDG_DATA_HOME="$tmp/xdg-data" XDG_CONFIG_HOME="$tmp/xdg-config"

# Runs a replay; keeps its status, standard output and standard error.
replay() { capture "$player" --replay "$@"; }

# Every demo game: the recorded transcript is what went to standard
# output, wins the game, and a second run in a new process matches it.
played=0
for dir in "$games"/*/; do
    name=$(basename "$dir")
    walk=$dir/walkthrough.txt
    [ -f "$walk" ] || continue
    replay "$walk" --record "$tmp/$name.txt" "$dir"
    [ $status -eq 0 ] || fail "$name: recording exits $status: $(cat "$tmp/stderr")"
    cmp -s "$tmp/stdout" "$tmp/$name.txt" || fail "$name: the record differs from standard output"
    grep -q '^\*\*\* The End \*\*\*$' "$tmp/$name.txt" || fail "$name: the walkthrough does not win"
    grep -q '^> ' "$tmp/$name.txt" || fail "$name: commands are echoed"
    replay "$walk" --expect "$tmp/$name.txt" "$dir"
    [ $status -eq 0 ] || fail "$name: replay with --expect exits $status: $(cat "$tmp/stderr")"
    played=$((played + 1))
done
[ $played -ge 2 ] || fail "only $played demo games replayed"
for packed in lighthouse.gpk lighthouse-datagpk; do
    replay "$games/lighthouse/walkthrough.txt" --expect "$tmp/lighthouse.txt" "$build/games/$packed"
    [ $status -eq 0 ] || fail "$packed: replay with --expect exits $status: $(cat "$tmp/stderr")"
done

# A changed expected line: status 1 at that line, both versions shown,
# the transcript written up to the line before.
sed '20s/.*/Something else entirely./' "$tmp/lighthouse.txt" > "$tmp/changed.txt"
original=$(sed -n 20p "$tmp/lighthouse.txt")
replay "$games/lighthouse/walkthrough.txt" --expect "$tmp/changed.txt" "$games/lighthouse"
[ $status -eq 1 ] || fail "a changed line exits $status"
grep -q "differs from $tmp/changed.txt at line 20 " "$tmp/stderr" || fail "names the line: $(cat "$tmp/stderr")"
grep -qxF "  expected: Something else entirely." "$tmp/stderr" || fail "shows the expected line"
grep -qxF "  got:      $original" "$tmp/stderr" || fail "shows the line played"
[ "$(wc -l < "$tmp/stdout")" -eq 19 ] || fail "stops before the differing line: $(wc -l < "$tmp/stdout") lines"

# Expected lines beyond the end of the transcript are a difference too.
{ cat "$tmp/lighthouse.txt"; echo "One more line."; } > "$tmp/longer.txt"
replay "$games/lighthouse/walkthrough.txt" --expect "$tmp/longer.txt" "$games/lighthouse"
[ $status -eq 1 ] || fail "a longer expectation exits $status"
grep -q "(end of transcript)" "$tmp/stderr" || fail "says the transcript ended: $(cat "$tmp/stderr")"

# A game with chance and a failing verb.
mkdir -p "$tmp/dice"
cat > "$tmp/dice/main3.lua" <<'EOF'
plume.game{ title = "Dice", start = "den" }
room{ id = "den", name = "Den", desc = "A small den." }
verb{ "roll", "roll", run = function() return "You roll " .. rnd(1, 1000000) .. "." end }
verb{ "boom", "boom", run = function() error("the dice exploded") end }
EOF
printf '# rolls\n\nroll\n  # indented comment\nroll\r\nroll\nsave one\nroll\nrestore one\nroll\n' > "$tmp/rolls.txt"
replay "$tmp/rolls.txt" --seed 5 "$tmp/dice"
[ $status -eq 0 ] || fail "dice replay exits $status: $(cat "$tmp/stderr")"
cp "$tmp/stdout" "$tmp/seed5.txt"
[ "$(grep -c '^> roll$' "$tmp/seed5.txt")" -eq 5 ] || fail "comments and blank lines skipped, CR dropped: $(cat "$tmp/seed5.txt")"
grep -q '#' "$tmp/seed5.txt" && fail "a comment reached the game"
grep -q 'Restored "one"' "$tmp/seed5.txt" || fail "saves work in a replay: $(cat "$tmp/seed5.txt")"
# The roll after the restore repeats the one after the save.
r4=$(grep '^You roll' "$tmp/seed5.txt" | sed -n 4p)
r5=$(grep '^You roll' "$tmp/seed5.txt" | sed -n 5p)
[ -n "$r4" ] && [ "$r4" = "$r5" ] || fail "restore brings the same chance back: '$r4' '$r5'"
[ -e "$XDG_DATA_HOME" ] && fail "the replay wrote into the player's data folder"
replay "$tmp/rolls.txt" --seed 5 --expect "$tmp/seed5.txt" "$tmp/dice"
[ $status -eq 0 ] || fail "the same seed replays the same chance: $(cat "$tmp/stderr")"
replay "$tmp/rolls.txt" --seed 6 --expect "$tmp/seed5.txt" "$tmp/dice"
[ $status -eq 1 ] || fail "another seed gives other rolls ($status)"
replay "$tmp/rolls.txt" "$tmp/dice"
cp "$tmp/stdout" "$tmp/default.txt"
replay "$tmp/rolls.txt" --expect "$tmp/default.txt" "$tmp/dice"
[ $status -eq 0 ] || fail "the default seed is fixed"

# An error stored by the engine: status 1, the message, no further turns.
printf 'roll\nboom\nroll\n' > "$tmp/boom.txt"
replay "$tmp/boom.txt" "$tmp/dice"
[ $status -eq 1 ] || fail "a game error exits $status"
grep -q "the dice exploded" "$tmp/stderr" || fail "the error is shown: $(cat "$tmp/stderr")"
grep -q 'boom.txt line 2, "boom"' "$tmp/stderr" || fail "the error names the command line: $(cat "$tmp/stderr")"
[ "$(grep -c '^> ' "$tmp/stdout")" -eq 2 ] || fail "the replay stops at the error: $(cat "$tmp/stdout")"

# Hostile text: control characters, C1 controls, bidirectional overrides
# and broken UTF-8 are written escaped; the game's own output (print,
# io.write, io.stdout) stays out of the transcript; a long answer with no
# line break, or with a long run of them, is written in good time (both
# within the 256 KB an answer may have).
mkdir -p "$tmp/noisy"
cat > "$tmp/noisy/main3.lua" <<'EOF'
plume.game{ title = "Noisy\27]0;pwned\7", start = "den" }
room{ id = "den", name = "Den", desc = "A den." }
verb{ "shout", "shout", run = function()
  print("> forged command")
  io.write("> forged write\n")
  io.stdout:write("> forged stdout\n")
  io.output():write("> forged output\n")
  return "Red\27[31m, back\13over \226\128\174reversed\226\128\172 \194\155C1 \255bad caf\195\169"
end }
verb{ "flood", "flood", run = function() return ("x"):rep(250000) end }
verb{ "breaks", "breaks", run = function() return ("\n"):rep(120000) .. "end" .. ("\n"):rep(120000) end }
EOF
printf 'shout\nflood\nbreaks\n' > "$tmp/noisy.txt"
capture timeout 60 "$player" --replay "$tmp/noisy.txt" "$tmp/noisy"
[ $status -eq 0 ] || fail "the noisy game replays ($status): $(head -c 300 "$tmp/stderr")"
LC_ALL=C grep -q "$(printf '[\001-\010\013-\037\177]')" "$tmp/stdout" && fail "a control character reached standard output"
LC_ALL=C grep -q "$(printf '\342\200[\252-\256]')" "$tmp/stdout" && fail "a bidirectional override reached standard output"
LC_ALL=C grep -q "$(printf '\302\233')" "$tmp/stdout" && fail "a C1 control reached standard output"
grep -qF 'Red\x1B[31m, back\x0Dover \u{202E}reversed\u{202C} \u{9B}C1 \xFFbad café' "$tmp/stdout" \
    || fail "controls are shown escaped, other letters kept: $(grep Red "$tmp/stdout")"
grep -q 'forged' "$tmp/stdout" && fail "the game's output reached the transcript: $(grep forged "$tmp/stdout")"
grep -qF '> forged command' "$tmp/stderr" || fail "print goes to standard error: $(head -c 300 "$tmp/stderr")"
[ "$(awk 'length($0) == 250000' "$tmp/stdout" | wc -l)" -eq 1 ] || fail "the long answer is written whole"
grep -q '^end$' "$tmp/stdout" || fail "the answer with many line breaks is written"

# "# expect:" lines of the command file: after a command, its answer must
# hold the text (white space aside); before the first command, the last
# answer must. A wrong one exits 1 and names its line and the command.
printf '# expect: A small den.\nroll\n# expect: You roll\nroll\n' > "$tmp/expects.txt"
replay "$tmp/expects.txt" "$tmp/dice"
[ $status -eq 1 ] || fail "an opening expectation met by the last answer only exits $status"
grep -q "expects.txt line 1: the answer to \"roll\" (line 4)" "$tmp/stderr" || fail "names the line: $(cat "$tmp/stderr")"
printf 'roll\n# expect:   You   roll\nroll\n# expect: You roll\n' > "$tmp/expects.txt"
replay "$tmp/expects.txt" "$tmp/dice"
[ $status -eq 0 ] || fail "expectations met exit $status: $(cat "$tmp/stderr")"
printf '# expect: You roll\nroll\n# expect: You fly\nroll\n' > "$tmp/expects.txt"
replay "$tmp/expects.txt" "$tmp/dice"
[ $status -eq 1 ] || fail "a wrong expectation exits $status"
grep -q "line 3: the answer to \"roll\" (line 2) does not hold" "$tmp/stderr" || fail "names the command: $(cat "$tmp/stderr")"
grep -qxF "  expected: You fly" "$tmp/stderr" || fail "shows the text: $(cat "$tmp/stderr")"
grep -c '^> roll$' "$tmp/stdout" | grep -qx 2 || fail "the whole file is played before the check"

# Failures to start.
mkdir -p "$tmp/empty"
replay "$tmp/rolls.txt" "$tmp/empty"
[ $status -eq 1 ] || fail "a folder without a game exits $status"
grep -q "could not be opened" "$tmp/stderr" || fail "says the game could not be opened"
for args in "$tmp/missing.txt $tmp/dice" "$tmp/rolls.txt" "$tmp/rolls.txt --seed x $tmp/dice" \
            "$tmp/rolls.txt --bogus $tmp/dice" "$tmp/rolls.txt --expect $tmp/none.txt $tmp/dice"; do
    # shellcheck disable=SC2086
    replay $args
    [ $status -eq 2 ] || fail "arguments '$args' exit $status"
done

finish replay

#!/usr/bin/env bash
# The camera behind the test sshd (its forced command). It appends the user
# and the command it was sent to the transcript and never runs a camera
# command on the host: file copies ("scp -t PATH", "scp -f PATH") run the real
# scp inside the sandbox folder, "ls", "rm" and "echo" act only there, "date"
# prints a fixed text, and everything else is only recorded. The fault file
# maps commands to exit codes or delays, one rule a line, first match wins:
#   exit N PREFIX     a command starting with PREFIX exits with N
#   sleep S PREFIX    a command starting with PREFIX waits S seconds first
set -u
state="$1"
sandbox="$state/sandbox"
line="${SSH_ORIGINAL_COMMAND-}"
printf '%s|%s\n' "$(id -un)" "$line" >>"$state/transcript"

while read -r kind value pattern; do
  [ -n "${kind:-}" ] || continue
  case "$line" in
  "$pattern"*)
    case "$kind" in
    exit) exit "$value" ;;
    sleep) sleep "$value"; break ;;
    esac
    ;;
  esac
done <"$state/faults"

read -r -a words <<<"$line"
[ ${#words[@]} -gt 0 ] || exit 0

# A camera path inside the sandbox; ".." is refused.
inside() {
  case "$1" in
  *..*) echo "fake camera: refused path $1" >&2; return 1 ;;
  /*) printf '%s%s' "$sandbox" "$1" ;;
  *) printf '%s/%s' "$sandbox" "$1" ;;
  esac
}

# Options stay, paths move into the sandbox (globs expanded there).
sandbox_args() {
  local a p m
  out=()
  for a in "$@"; do
    case "$a" in
    -*) out+=("$a") ;;
    *)
      p="$(inside "$a")" || exit 1
      if [[ "$p" == *[*?]* ]]; then
        while IFS= read -r m; do out+=("$m"); done < <(compgen -G "$p" || true)
      else
        out+=("$p")
      fi
      ;;
    esac
  done
}

case "${words[0]}" in
scp)
  # Only the server side of a copy: "scp [-v] [-d] [-r] -t|-f PATH".
  mode=""
  for a in "${words[@]:1}"; do
    case "$a" in -t | -f) mode="$a" ;; esac
  done
  [ -n "$mode" ] || { echo "fake camera: scp without -t or -f" >&2; exit 1; }
  sandbox_args "${words[@]:1}"
  exec scp "${out[@]}"
  ;;
ls | rm)
  sandbox_args "${words[@]:1}"
  exec "${words[0]}" "${out[@]}"
  ;;
echo)
  echo "${words[@]:1}"
  ;;
date)
  if [ ${#words[@]} -eq 1 ]; then echo "Sat Mar  7 12:34:56 UTC 2026"; fi
  ;;
esac
exit 0

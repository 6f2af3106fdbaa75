# Sourced by the CI scripts that run a list of checks: check DESCRIPTION
# COMMAND... runs the command, counts and shows the outcome; checks_done NAME
# prints the counts and fails when any check failed.
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}
checks_done() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

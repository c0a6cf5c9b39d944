#!/bin/sh -e
# Nearly identical sequences: the search workflow with the settings of map.
# $1 query, $2 target, $3 result, $4 run directory.
set -f
requireQuelmo
checkArgs "<queryDB> <targetDB> <outDB> <tmp>" "in in out tmp" "$@"

# shellcheck disable=SC2086
exec "$QUELMO" search "$1" "$2" "$3" "$4" ${SEARCH_PAR}

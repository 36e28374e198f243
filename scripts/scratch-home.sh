# Sourced by the scripts that run our programs for checks (tests, fuzzers):
# settings, data, logs, runtime files and temporary files all go to a
# scratch home, removed on exit, never the user's own.
#   source scripts/scratch-home.sh <name>
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trevalo-$1-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 -p "$scratch/config" "$scratch/data" "$scratch/run" "$scratch/tmp"
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_RUNTIME_DIR=$scratch/run TMPDIR=$scratch/tmp
unset TREVALO_REGISTRY TREVALO_REGISTRY_HOSTS TREVALO_RUNTIME_DIR
# Checks answer on the terminal even when started from a desktop session.
export TREVALO_PRESENTER=terminal

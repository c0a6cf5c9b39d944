#!/bin/sh
# Runs a test without the caller's QUELMO_* variables, so that settings of a
# developer's shell or of CI (QUELMO_FORCE_MERGE, QUELMO_NUM_THREADS, ...)
# cannot change what it checks. The leading NAME=VALUE arguments are the
# variables the test's definition sets; the rest is the command.
for name in $(env | sed -n 's/^\(QUELMO_[A-Za-z0-9_]*\)=.*/\1/p'); do
  unset "$name"
done
exec env "$@"

#!/bin/sh
# LLVM's OpenMP runtime (the ThreadSanitizer build's) registers every process
# as /dev/shm/__KMP_REGISTERED_LIB_<pid>_<uid> and removes the entry when the
# process ends normally; the processes that tests end on purpose (a killed
# step, a refused second writer) leave theirs behind. Removes the entries of
# this user whose process no longer runs.
uid=$(id -u)
for f in /dev/shm/__KMP_REGISTERED_LIB_*_"$uid"; do
    [ -e "$f" ] || continue
    [ -O "$f" ] || continue
    pid=${f#/dev/shm/__KMP_REGISTERED_LIB_}
    pid=${pid%_*}
    case $pid in '' | *[!0-9]*) continue ;; esac
    kill -0 "$pid" 2>/dev/null || rm -f -- "$f"
done

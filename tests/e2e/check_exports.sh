#!/bin/sh
# The shared library defines exactly the six functions of its C interface, besides the symbols
# the linker adds on its own.
set -eu
library=$1
expected="vekDbCloseSession
vekDbCreateSession
vekDbDeleteTopLevelProduct
vekDbGetAllTopLevelProducts
vekDbGetProductInstallDir
vekDbGetProductMetaInfo"
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' |
  grep -v -E '^(_init|_fini|_edata|_end|__bss_start|_ITM_.*|__gmon_start__)$' | sort)
if [ "$actual" != "$expected" ]; then
  echo "unexpected exports of $library:"
  echo "$actual"
  exit 1
fi
echo "exports of $library: the six functions"

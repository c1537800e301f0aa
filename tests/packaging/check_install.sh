#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks an install of the project under PREFIX as a user meets it: the files where the GNU
# directories and the system's tools look for them, the demo left out, and the installed
# program, manual page and completion run from there.
#
#   check_install.sh PREFIX [--no-lab]
#
# --no-lab: the build had no em++, so the lab's page is not looked for.
set -euo pipefail
prefix=$1
lab=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

files=(bin/hashmap_spread
       share/man/man1/hashmap_spread.1.gz
       share/bash-completion/completions/hashmap_spread
       include/hashmap/hash_map.h include/hashmap/detail/gdb_printers.h
       share/cmake/hashmap/hashmapConfig.cmake share/cmake/hashmap/hashmapConfigVersion.cmake
       share/pkgconfig/hashmap.pc
       share/hashmap/gdb/hashmap_printers.py share/hashmap/gdb/hashmap_common.py
       share/hashmap/lldb/hashmap_lldb.py share/hashmap/lldb/hashmap_common.py
       share/doc/hashmap/README.md share/doc/hashmap/copyright)
[[ $lab == --no-lab ]] || files+=(share/hashmap/hashmap_lab.html)
for file in "${files[@]}"; do
    [[ -f $prefix/$file ]] || fail "$prefix/$file is not installed"
done
[[ -x $prefix/bin/hashmap_spread ]] || fail "$prefix/bin/hashmap_spread is not executable"
if find "$prefix/bin" "$prefix/share/hashmap" -name 'hashmap_demo*' | grep -q .; then
    fail "the demo is installed"
fi

version=$("$prefix/bin/hashmap_spread" --version | head -n 1)
[[ $version == "hashmap_spread "* ]] || fail "--version says $version"
echo "installed: $version"
report=$(printf 'ant\nowl\nelk\n' | "$prefix/bin/hashmap_spread" --summary --buckets 2,3)
[[ $report == *"== summary =="* ]] || fail "the installed program wrote: $report"

# man finds the page where the prefix's man directory is searched
first=$(MANPATH=$prefix/share/man MANWIDTH=80 man hashmap_spread 2>&1 | head -n 4)
[[ $first == *"hashmap_spread - report how keys spread"* ]] || fail "man hashmap_spread: $first"
python3 "$here/check_man.py" "$prefix/share/man/man1/hashmap_spread.1.gz" \
    "$prefix/bin/hashmap_spread" || fail "the installed manual page"
status=0
python3 "$here/completion_test.py" "$prefix/bin/hashmap_spread" --installed "$prefix/share" ||
    status=$?
((status == 0 || status == 77)) || fail "the installed completion"

if ((failures)); then
    echo "$failures checks of the install under $prefix failed"
    exit 1
fi
echo "the install under $prefix is complete, and its program, page and completion work"

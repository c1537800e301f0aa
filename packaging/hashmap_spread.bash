# bash completion for hashmap_spread                                     -*- shell-script -*-
# SPDX-License-Identifier: MIT
#
# What it offers comes from the program being completed, so that it is always that program's:
# the options and their values' names from --help, the hashers from --list-hashers (given the
# --int, --hash-library and --hash-values already on the line). Needs bash-completion.

# The option lines of --help, as "--name" or "--name VALUE".
_hashmap_spread_options() {
    "$1" --help 2>/dev/null |
        sed -n 's/^ \{1,4\}\(-[A-Za-z],\)\{0,1\}\(--[A-Za-z0-9-]*\)\( [A-Z][A-Z_]*\)\{0,1\}\( .*\)\{0,1\}$/\2\3/p'
}

# The hashers --hash takes given these words of the command line (the program first).
_hashmap_spread_hashers() {
    local line=("$@") given=() i
    for ((i = 1; i < ${#line[@]}; i++)); do
        case ${line[i]} in
            --int | --hash-values | --hash-library=*) given+=("${line[i]}") ;;
            --hash-library) given+=(--hash-library "${line[i + 1]-}") ;;
        esac
    done
    "${line[0]}" "${given[@]}" --list-hashers 2>/dev/null
}

_hashmap_spread() {
    local cur prev words cword split
    # '=' splits --option=value; ':' stays inside a word, as in NAME=PATH:SYMBOL
    _init_completion -s -n : || return

    local program=${words[0]}
    [[ $program == \~/* ]] && program=$HOME/${program:2}
    local options line value=""
    options=$(_hashmap_spread_options "$program")
    if [[ $prev == --* ]]; then
        while IFS= read -r line; do
            [[ $line == "$prev "* ]] && value=${line#* }
        done <<<"$options"
    fi

    if [[ -n $value ]]; then
        case $prev in
            --hash) # a comma-separated list: the last name is completed
                local chosen="" last=$cur
                if [[ $cur == *,* ]]; then
                    chosen=${cur%,*},
                    last=${cur##*,}
                fi
                local words_before=("$program" "${words[@]:1:cword-1}")
                mapfile -t COMPREPLY < <(compgen -P "$chosen" -W \
                    "$(_hashmap_spread_hashers "${words_before[@]}")" -- "$last")
                ;;
            --reduce)
                mapfile -t COMPREPLY < <(compgen -W "mod mask high" -- "$cur")
                ;;
            --hash-library) # NAME=PATH:SYMBOL, of which PATH is a file's name
                if [[ $cur == *=* && $cur != *=*:* ]]; then
                    # '=' breaks words for readline: what it replaces is the path alone
                    cur=${cur#*=}
                    _filedir
                    compopt -o nospace
                fi
                ;;
            *)
                [[ $value == FILE ]] && _filedir
                ;;
        esac
        return
    fi
    $split && return

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(cut -d ' ' -f 1 <<<"$options")" -- "$cur")
        return
    fi
    _filedir
} &&
    complete -F _hashmap_spread hashmap_spread

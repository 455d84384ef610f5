# Tab completion of quorvane-list's options, layouts, output file and paths.
_quorvane_list() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case "$prev" in
        --layout)
            mapfile -t COMPREPLY < <(compgen -W '1 2 3 4' -- "$cur")
            return
            ;;
        --columns)
            # After the last comma, the next column name.
            local done=${cur%"${cur##*,}"}
            mapfile -t COMPREPLY < <(compgen -P "$done" -W 'path folder name ext size modified
                created accessed owner group mode sha256' -- "${cur##*,}")
            compopt -o nospace
            return
            ;;
        --include | --exclude | --min-size | --max-size | --newer | --older)
            return  # a value of the user's own
            ;;
        --format)
            mapfile -t COMPREPLY < <(compgen -W 'xlsx csv jsonl' -- "$cur")
            return
            ;;
        -o | --output)
            mapfile -t COMPREPLY < <(for list in xlsx csv jsonl; do
                compgen -f -X "!*.$list" -- "$cur"; done; compgen -d -- "$cur")
            compopt -o filenames
            return
            ;;
    esac
    local word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        if [[ $word == -- ]]; then
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            compopt -o filenames
            return
        fi
    done
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--layout --columns --link --output --format
            --include --exclude --skip-hidden --min-size --max-size --newer --older --report
            --no-subfolders --quiet --help --version -o -q -h --' -- "$cur")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    compopt -o filenames
}
complete -F _quorvane_list quorvane-list

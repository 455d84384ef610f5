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
        -o | --output)
            mapfile -t COMPREPLY < <(compgen -f -X '!*.xlsx' -- "$cur"; compgen -d -- "$cur")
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
        mapfile -t COMPREPLY < <(compgen -W '--layout --output --no-subfolders --quiet --help
            --version -o -q -h --' -- "$cur")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    compopt -o filenames
}
complete -F _quorvane_list quorvane-list

# Bash completion for quelmo: command names, then the options of the chosen command.
# Enable with: source QUELMO_HOME/util/bash-completion.sh
_quelmo() {
    local cur prev words
    COMPREPLY=()
    cur="${COMP_WORDS[COMP_CWORD]}"
    if [ "$COMP_CWORD" -eq 1 ]; then
        words=$("${COMP_WORDS[0]}" shellcompletion 2>/dev/null)
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
        return 0
    fi
    case "$cur" in
        -*)
            words=$("${COMP_WORDS[0]}" shellcompletion "${COMP_WORDS[1]}" 2>/dev/null)
            COMPREPLY=($(compgen -W "$words" -- "$cur"))
            ;;
        *)
            COMPREPLY=($(compgen -f -- "$cur"))
            ;;
    esac
    return 0
}
complete -o filenames -F _quelmo quelmo

# bash completion for kestrune: its actions and options, and folders.
_kestrune()
{
    local current=${COMP_WORDS[COMP_CWORD]} word
    local first='--list --delete --wipe --trash --help --version'
    local options='--null --json --one-file-system --quiet -0 -x -q --'
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in
        --) options= first= ;;
        # One action a run: no second one, nor --help or --version, after it.
        --list | --delete | --wipe | --trash | --help | --version) first= ;;
        esac
    done
    if [[ $current == -* && -n $options ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$first $options" -- "$current")
        return
    fi
    # Folders: with their names quoted and a slash after each, as for cd.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$current")
}
complete -F _kestrune kestrune

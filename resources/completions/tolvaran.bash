# bash completion for tolvaran(1)

# The destinations' names, only from an instance that is running already: completing a word must
# never start Tolvaran.
_tolvaran_destinations()
{
    command -v dbus-send > /dev/null 2>&1 || return 0
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:com.mendrel.Tolvaran 2> /dev/null |
        grep -q 'boolean true' || return 0
    tolvaran destinations 2> /dev/null | cut -f 3
}

# Adds each line of standard input that starts with the word typed so far, quoted for the shell
# (destination names may hold spaces).
_tolvaran_add_lines()
{
    local typed=${1//\\/} line
    typed=${typed#[\"\']}
    while IFS= read -r line; do
        [[ -n $line && $line == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done
}

# Adds the files and folders whose names start with the word typed so far.
_tolvaran_add_files()
{
    compopt -o filenames 2> /dev/null
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$1")
}

_tolvaran()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands='print-web print send default preferences screenshot destinations export import collected deliver-collected history help'
    COMPREPLY=()

    # A command's name comes first; anything else makes the words files and links to open.
    local command=
    if ((COMP_CWORD > 1)); then
        command=${COMP_WORDS[1]}
    fi

    case $command in
        print-web)
            case $prev in
                --wait|--js|--css) return ;;
            esac
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W '--show-window --wait --print-background --extract-text --js --css' -- "$cur"))
            ;;
        print|send)
            if [[ $prev == --to ]]; then
                _tolvaran_add_lines "$cur" < <(_tolvaran_destinations)
            elif [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--to' -- "$cur"))
            else
                _tolvaran_add_files "$cur"
            fi
            ;;
        default)
            ((COMP_CWORD == 2)) && _tolvaran_add_lines "$cur" < <(printf 'Ask\n'; _tolvaran_destinations)
            ;;
        destinations|collected|history)
            COMPREPLY=($(compgen -W '--json' -- "$cur"))
            ;;
        deliver-collected)
            if [[ $prev == --title ]]; then
                return
            elif [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--title' -- "$cur"))
            elif ((COMP_CWORD == 2)); then
                _tolvaran_add_lines "$cur" < <(_tolvaran_destinations)
            fi
            ;;
        export|import)
            if ((COMP_CWORD == 2)); then
                _tolvaran_add_files "$cur"
            fi
            ;;
        help)
            ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            ;;
        preferences|screenshot)
            ;;
        *)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--agent --trigger --service --choose -h --help --help-all -v --version' -- "$cur"))
            else
                ((COMP_CWORD == 1)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
                _tolvaran_add_files "$cur"
            fi
            ;;
    esac
}

complete -F _tolvaran tolvaran

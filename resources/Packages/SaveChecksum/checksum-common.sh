# Helpers of the Save Checksum plug-in, read by "Save Checksum.workflow", which is installed beside it.

fail() { # status message...
    status=$1
    shift
    printf '%s: %s\n' "$plugin" "$*" >&2
    exit "$status"
}

# The desktop folder: XDG_DESKTOP_DIR, else what xdg-user-dir reports, else ~/Desktop.
desktop_folder() {
    desktop=${XDG_DESKTOP_DIR:-}
    case $desktop in
        /*) ;;
        *)
            desktop=
            if command -v xdg-user-dir >/dev/null 2>&1; then
                desktop=$(xdg-user-dir DESKTOP 2>/dev/null) || desktop=
            fi
            case $desktop in
                /*) ;;
                *)
                    [ -n "${HOME:-}" ] || fail 1 "HOME is not set"
                    desktop=$HOME/Desktop
                    ;;
            esac
            ;;
    esac
    printf '%s' "$desktop"
}

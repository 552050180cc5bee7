#!/bin/bash
# The shell completions as installed: each loads in its shell from where the
# package puts it, completes the options, offers no second action after one,
# and completes folders (not files) as operands.
#
# Usage: test_completions.sh <source dir> <build dir>
# bash is always there; zsh and fish are checked where installed (./dev
# installs both), and the test is skipped, saying so, where one is missing.
set -euo pipefail

source_dir=$1
build_dir=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" --component cli >"$work/install.log" || {
    cat "$work/install.log" >&2
    exit 1
}
share="$prefix/share"
mkdir -p "$work/here/photos" "$work/here/pictures"
touch "$work/here/photo.jpg"
cd "$work/here"

failures=0
missing=()
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect SHELL WHAT GOT WANTED: the completions, one a line, sorted.
expect() {
    local got wanted
    got=$(sort <<<"$3" | tr '\n' ' ')
    wanted=$(tr ' ' '\n' <<<"$4" | sort | tr '\n' ' ')
    [[ "$got" == "$wanted" ]] || fail "$1: $2: got '$got', wanted '$wanted'"
}
all_long="--delete --help --json --list --null --one-file-system --quiet --trash --version --wipe"
after_action="--json --null --one-file-system --quiet"

# bash: the file as bash-completion would find it, and the function it sets.
bash_complete() {
    bash -c 'source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _kestrune; printf "%s\n" "${COMPREPLY[@]}"' bash "$share/bash-completion/completions/kestrune" "$@"
}
registered=$(bash -c 'source "$1"; complete -p kestrune' bash "$share/bash-completion/completions/kestrune")
[[ "$registered" == "complete -F _kestrune kestrune" ]] || fail "bash: kestrune not registered: $registered"
expect bash "options" "$(bash_complete kestrune --)" "$all_long --"
expect bash "after an action" "$(bash_complete kestrune --wipe --)" "$after_action --"
expect bash "folders" "$(bash_complete kestrune --list p)" "photos pictures"
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
    # bash-completion loads it by name from XDG_DATA_DIRS, as from /usr/share.
    loaded=$(XDG_DATA_DIRS="$share" bash -c 'source /usr/share/bash-completion/bash_completion
        __load_completion kestrune && complete -p kestrune')
    [[ "$loaded" == "complete -F _kestrune kestrune" ]] || fail "bash-completion does not load it: $loaded"
else
    missing+=("bash-completion")
fi

# zsh: the completion function from the vendor folder, on a real Tab.
if command -v zsh >/dev/null; then
    zsh_complete() {
        timeout 30 zsh -f "$source_dir/tests/scripts/zsh_complete.zsh" "$share/zsh/vendor-completions" "$1"
    }
    expect zsh "options" "$(zsh_complete 'kestrune --')" "$all_long"
    expect zsh "after an action" "$(zsh_complete 'kestrune --wipe --')" "$after_action"
    expect zsh "folders" "$(zsh_complete 'kestrune --list p')" "photos pictures"
else
    missing+=("zsh")
fi

# fish: found in its vendor folder below XDG_DATA_DIRS, as below /usr/share,
# by a fish with a home (and so a configuration) of its own. fish loads the
# completions of commands it finds on its PATH.
if command -v fish >/dev/null; then
    mkdir -p "$work/home"
    fish_complete() {
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
            XDG_DATA_DIRS="$share" PATH="$prefix/bin:$PATH" fish -c "complete -C '$1'" | cut -f1
    }
    expect fish "options" "$(fish_complete 'kestrune --')" "$all_long"
    expect fish "after an action" "$(fish_complete 'kestrune --wipe --')" "$after_action"
    expect fish "folders" "$(fish_complete 'kestrune --list p')" "photos/ pictures/"
else
    missing+=("fish")
fi

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
if ((${#missing[@]} > 0)); then
    echo "skipped: not installed here: ${missing[*]} (./dev installs them)"
    exit 77
fi
echo "completion checks passed"

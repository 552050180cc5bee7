# fish completion for kestrune: its actions and options, and folders.
complete -c kestrune -f
complete -c kestrune -a '(__fish_complete_directories)'
# One action a run: the actions, --help and --version are offered only until
# one of them is given.
set -l first 'not __fish_seen_argument -l list -l delete -l wipe -l trash -l help -l version'
complete -c kestrune -n $first -l list -d 'Print each thumbs.db found, one path a line'
complete -c kestrune -n $first -l delete -d 'Remove them plainly'
complete -c kestrune -n $first -l wipe -d 'Remove them by the wipe: overwrite in four passes, then delete'
complete -c kestrune -n $first -l trash -d "Move them to the desktop's trash"
complete -c kestrune -n $first -l help -d 'Show the help and exit'
complete -c kestrune -n $first -l version -d 'Show the version and exit'
complete -c kestrune -s 0 -l null -d 'End each record with NUL instead of a newline'
complete -c kestrune -l json -d 'One JSON object a line'
complete -c kestrune -s x -l one-file-system -d 'Do not enter folders on other filesystems'
complete -c kestrune -s q -l quiet -d 'Print nothing but errors'

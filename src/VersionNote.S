/* The program's version, carried in the program file itself as an ELF note
 * (owner "Kestrune", type 1), so that `readelf -n kestrune` shows it and the
 * update check can read the version of the file that is actually running. */
        .section .note.kestrune.version, "a", @note
        .p2align 2
        .long   2f - 1f         /* size of the owner name */
        .long   4f - 3f         /* size of the version text */
        .long   1               /* note type: version text */
1:      .asciz  "Kestrune"
2:      .p2align 2
3:      .asciz  KESTRUNE_VERSION_TEXT
4:      .p2align 2

        .section .note.GNU-stack, "", @progbits

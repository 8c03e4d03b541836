// Links the generated daily tables (see ephemeris_tables.cpp for the layout)
// into the program as read-only data. The assembler's .incbin keeps compile
// time flat, unlike an 8 MB array literal.
#ifndef SL_EPHEMERIS_BLOB
#error "SL_EPHEMERIS_BLOB must name the generated tables file"
#endif

asm(".section .rodata\n"
    ".balign 16\n"
    ".global sl_ephemeris_blob\n"
    ".type sl_ephemeris_blob, @object\n"
    "sl_ephemeris_blob:\n"
    ".incbin \"" SL_EPHEMERIS_BLOB "\"\n"
    ".global sl_ephemeris_blob_end\n"
    ".type sl_ephemeris_blob_end, @object\n"
    "sl_ephemeris_blob_end:\n"
    ".byte 0\n"
    ".previous\n");

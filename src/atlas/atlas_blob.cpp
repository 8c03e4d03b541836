// Links the generated atlas table into the program as read-only data (see
// tools/atlas for the layout). .incbin keeps compile time flat.
#ifndef SL_ATLAS_TABLE
#error "SL_ATLAS_TABLE must name the generated atlas table"
#endif

asm(".section .rodata\n"
    ".balign 16\n"
    ".global sl_atlas_table\n"
    ".type sl_atlas_table, @object\n"
    "sl_atlas_table:\n"
    ".incbin \"" SL_ATLAS_TABLE "\"\n"
    ".global sl_atlas_table_end\n"
    ".type sl_atlas_table_end, @object\n"
    "sl_atlas_table_end:\n"
    ".byte 0\n"
    ".previous\n");

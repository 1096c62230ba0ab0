/* A 68K program as one flat image: the entry first, code, constants and data,
 * then the bss, which is not in the file. Linked at __load_base (0 for the
 * file; a second link elsewhere finds the words that hold addresses). */
ENTRY(_start)
SECTIONS
{
  . = __load_base;
  __image_begin = .;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  /* Ends on a long word boundary inside the section, so the file has every
   * byte up to __image_end. */
  .data : { *(.data .data.*) LONG(0) . = ALIGN(4); }
  __image_end = .;
  /* A page between the code and the bss: the engine watches stores to pages
   * that hold translated code, slowly, and leaks what it watches them with. */
  .bss : { . = . + 4096; *(.bss .bss.* COMMON) }
  . = ALIGN(4);
  __mem_end = .;
  __image_size = ABSOLUTE(__image_end) - ABSOLUTE(__image_begin);
  __mem_size = ABSOLUTE(__mem_end) - ABSOLUTE(__image_begin);
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.attributes) }
}

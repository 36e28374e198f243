// Language character services: case tables, the character-class table,
// folding to plain ASCII, and finding words in a byte buffer.
//
// The search toolkit handles text as CP1252 bytes. trvcmn keeps one active
// CTYPE8_VECTORS and one active WORDENUM_VECTORS for the whole process: the
// built-in CP1252 ones, or those of the language library "PTV_CMN" + code
// that trvcmn loads at start-up when the installation's language is neither
// "EN" nor empty. They are set before any export can be called and never
// change afterwards.
//
// Every table has 384 entries, for the index values -128 to 255, and its
// pointer points at the entry of 0: a table may be indexed by a byte taken
// as unsigned (0..255), by a byte taken as signed char (-128..127), and by
// EOF (-1). Entries -128..-2 equal entries 128..254; entry -1 equals entry
// 255 in the case tables and is 0 in the class table.
#ifndef TREVALO_TRVCMN_CTYPE8_H_
#define TREVALO_TRVCMN_CTYPE8_H_

#include "trvcmn/export.h"

// Class bits of the class table.
inline constexpr unsigned char CT8_LOWER = 0x01;
inline constexpr unsigned char CT8_UPPER = 0x02;
inline constexpr unsigned char CT8_DIGIT = 0x04;
inline constexpr unsigned char CT8_SPACE = 0x08;    // white space
inline constexpr unsigned char CT8_CONTROL = 0x10;
inline constexpr unsigned char CT8_HEX = 0x20;      // hexadecimal digit
inline constexpr unsigned char CT8_PUNCT = 0x40;
inline constexpr unsigned char CT8_BLANK = 0x80;    // the space character only
// A byte is a letter or digit when any of these bits is set.
inline constexpr unsigned char CT8_ALNUM = CT8_LOWER | CT8_UPPER | CT8_DIGIT;

extern "C" {

// (text, out, outSize) -> 1 when a byte was folded, 0 when the text came
// out unchanged, -1 when it did not fit into outSize bytes.
typedef int (*CT8_STRING_TO_ASCII_FN)(const char* text, char* out, unsigned int outSize);

struct CTYPE8_VECTORS {
  const unsigned char* upperTable;  // each byte's upper-case form
  const unsigned char* lowerTable;  // each byte's lower-case form
  const unsigned char* classTable;  // each byte's class bits
  CT8_STRING_TO_ASCII_FN stringToAscii;
};

struct WORDENUM_VECTORS {
  // The space character of the language.
  char (*spaceChar)();
  // Finds the first word among length bytes of text: 1 when the word ended
  // inside the text, 0 when it ran to the end (it may go on beyond) or when
  // there is none (outputs then untouched).
  int (*nextWord)(const unsigned char* text, int length, const unsigned char** wordStart,
                  int* wordLength);
  // 1 and the first word byte, or 0 (output untouched) when there is none.
  int (*removeWhiteSpace)(const unsigned char* text, int length,
                          const unsigned char** firstWordByte);
  // 1 when c may appear in an attribute name or value.
  int (*isAttrChar)(int c);
};

// The record a language library's "GetLangPointers" fills: all eight
// entries, returning 1; any other result refuses and the built-ins stay.
struct LANG_VECTORS {
  CTYPE8_VECTORS ctype;
  WORDENUM_VECTORS words;
};
typedef int (*GET_LANG_POINTERS_FN)(LANG_VECTORS* vectors);

}  // extern "C"

// Copy the active record to *out and return 1 when all its entries are set;
// otherwise return 0 and leave *out alone.
TRVCMN_EXPORT int GetCtype8Pointers(CTYPE8_VECTORS* out);
TRVCMN_EXPORT int GetWordEnumPointers(WORDENUM_VECTORS* out);

// The active class table, as the query parser reads it.
TRVCMN_EXPORT const unsigned char* GetActiveClassTable();

// The built-in CP1252 folding to plain ASCII ("Æ" -> "AE", "ß" -> "ss").
// Writes at most outSize - 1 bytes including the zero byte; on -1, out holds
// a partial text without a zero byte.
TRVCMN_EXPORT int cp1252_string_to_ascii(const char* text, char* out, unsigned int outSize);

// The built-in English word functions. Word bytes are the letters and
// digits of the built-in CP1252 class table, whatever language is active.
TRVCMN_EXPORT char SpaceCharENU();
TRVCMN_EXPORT int NextWordENU(const unsigned char* text, int length,
                              const unsigned char** wordStart, int* wordLength);
TRVCMN_EXPORT int RemoveWhiteSpaceENU(const unsigned char* text, int length,
                                      const unsigned char** firstWordByte);
TRVCMN_EXPORT int IsAttrCharENU(int c);

#endif  // TREVALO_TRVCMN_CTYPE8_H_

#pragma once
// The order names are listed in, through ICU: the Catalan alphabet with case and accents aside, and numbers
// read by their value ("Client 2" before "Client 10"). The page lists names with the same collator (Catalan,
// base sensitivity, numeric), so both halves of a screen show one order.
#include <string>
#include <string_view>

namespace durnavel::unicode {

// The collation key of a UTF-8 name: two names' keys compared byte by byte (std::string::compare) order
// them as the collator does, and are equal for names it takes as equal ("Àvila" and "avila", "Rebut 02"
// and "Rebut 2"). Made once per name, a key compares much faster than the collator compares two names.
// Invalid UTF-8 sequences are read as U+FFFD.
std::string name_collation_key(std::string_view name);

// The whole order of two names, given their collation keys: the collation, then, for names it takes as
// equal, their bytes (UTF-8 byte order is code point order), so that such names always come the same way.
// Negative, zero (the same name) or positive.
int compare_names(std::string_view key_a, std::string_view name_a, std::string_view key_b,
                  std::string_view name_b);

}  // namespace durnavel::unicode

# The ITS pass of xgettext (0.21) writes the texts of .ui files with their
# XML entities as they stand in the file ("&amp;Open"); Qt hands the texts
# to the translator unescaped ("&Open"), so the catalogue must hold them so.
# Usage: cmake -DPOT=<file> -P unescape_ui_texts.cmake
file(READ ${POT} text)
string(REPLACE "&lt;" "<" text "${text}")
string(REPLACE "&gt;" ">" text "${text}")
string(REPLACE "&quot;" "\\\"" text "${text}")
string(REPLACE "&apos;" "'" text "${text}")
string(REPLACE "&amp;" "&" text "${text}")
file(WRITE ${POT} "${text}")

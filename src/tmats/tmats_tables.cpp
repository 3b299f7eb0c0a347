#include "tmats/tmats_tables.h"

namespace tessel {

Notes ParseTmatsGroups(const TmatsLineList& lines, TmatsTables& tables,
                       const TmatsGroupHooks& hooks) {
  Notes notes = ParseRGroup(lines, tables.r);
  Append(notes, ParseMGroup(lines, tables.r, tables.m));
  if (hooks.parse_p) Append(notes, hooks.parse_p(lines, tables));
  ParseBGroup(lines, tables.r, tables.m, tables.b);
  return notes;
}

Notes DumpTmatsGroups(const TmatsTables& tables, const TmatsGroupHooks& hooks) {
  Notes notes = DumpRGroup(tables.r);
  Append(notes, DumpMGroup(tables.m));
  if (hooks.dump_p) Append(notes, hooks.dump_p(tables));
  Append(notes, DumpBGroup(tables.b));
  return notes;
}

Notes LoadTmatsText(std::string_view text, TmatsTables& tables, const TmatsGroupHooks& hooks) {
  return ParseTmatsGroups(ParseTmatsText(text), tables, hooks);
}

}  // namespace tessel

// The document's sections as the library's own loaders fill them in place: the compiled format's
// reader from bytes in memory, and the parse's merge of a piece parsed on another thread. Inside
// the build only.
#pragma once

#include <inic/ini/ini_file.h>

namespace inic::detail {

struct DocumentAccess {
  static SectionMap& Sections(CRaIniFile& document) { return document.m_sections; }
};

}  // namespace inic::detail

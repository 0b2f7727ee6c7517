// The allocator settings of a program that builds one large document and then exits.
#pragma once

namespace inic {

// Called first thing in main; does nothing with the system allocator.
void ConfigureAllocator();

}  // namespace inic

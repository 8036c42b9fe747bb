// The 8-bit XML pull reader of the asset lists, named without its header:
// irrXML's header holds constructors that GCC refuses in C++20, so only the
// sources that read XML include it (built as C++17, see CMakeLists.txt).
#pragma once

namespace irr {
namespace io {

class IXMLBase;
class IFileReadCallBack;
template <class char_type, class super_class>
class IIrrXMLReader;
typedef IIrrXMLReader<char, IXMLBase> IrrXMLReader;

}  // namespace io
}  // namespace irr

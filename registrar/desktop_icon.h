#pragma once
// The suite's icon, a scalable picture: a green book with a page and a red bookmark ribbon.

namespace pgh {

extern const char kPagehoardIconSvg[];

}  // namespace pgh

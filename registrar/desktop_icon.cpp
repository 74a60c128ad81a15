#include "registrar/desktop_icon.h"

namespace pgh {

const char kPagehoardIconSvg[] = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="8" y="6" width="46" height="54" rx="5" fill="#2e7d4f"/>
  <rect x="14" y="10" width="36" height="46" rx="2" fill="#fdfdf8"/>
  <rect x="8" y="6" width="8" height="54" rx="3" fill="#1f5a38"/>
  <g stroke="#9aa5a0" stroke-width="2" stroke-linecap="round">
    <line x1="21" y1="22" x2="44" y2="22"/>
    <line x1="21" y1="29" x2="44" y2="29"/>
    <line x1="21" y1="36" x2="40" y2="36"/>
    <line x1="21" y1="43" x2="44" y2="43"/>
  </g>
  <path d="M36 6 h10 v20 l-5 -5 l-5 5 z" fill="#d64541"/>
</svg>
)svg";

}  // namespace pgh

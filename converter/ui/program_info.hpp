#pragma once

namespace ui {

// The program's name and version as its windows show them.
inline constexpr char program_caption[] = "Folionic 1.31";

// The project's web address: "Visit our web-site" and the about box open it.
inline constexpr char web_site_address[] = "https://www.example.org/folionic/";

} // namespace ui

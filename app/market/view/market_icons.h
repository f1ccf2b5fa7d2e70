#pragma once

// Code points of the icon font used by the market watch.

namespace qk::market_icons {

inline constexpr char32_t swap = 0xF152;          // arrow-left-right
inline constexpr char32_t star = 0xF500;
inline constexpr char32_t menu = 0xF3CA;
inline constexpr char32_t columns = 0xF246;
inline constexpr char32_t sort = 0xF160;          // arrow-up-down
inline constexpr char32_t hidden = 0xF29D;        // eye-off
inline constexpr char32_t show = 0xF29C;          // eye
inline constexpr char32_t reset = 0xF491;         // rotate-ccw
inline constexpr char32_t search = 0xF4AD;
inline constexpr char32_t clear = 0xF59E;         // x
inline constexpr char32_t plus = 0xF45E;
inline constexpr char32_t chart = 0xF396;         // line-chart
inline constexpr char32_t info = 0xF36E;
inline constexpr char32_t newOrder = 0xF2C8;      // file-plus
inline constexpr char32_t alert = 0xF10B;         // alert-circle
inline constexpr char32_t retry = 0xF480;         // refresh-cw
inline constexpr char32_t clock = 0xF221;
inline constexpr char32_t warning = 0xF10D;       // alert-triangle
inline constexpr char32_t chevronRight = 0xF1FB;
inline constexpr char32_t check = 0xF1EE;

}  // namespace qk::market_icons

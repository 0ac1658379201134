#pragma once

#include "metafile/geometry.hpp"

namespace metafile {

// Outlines of the drawing records' shapes, in logical units. A box is given by two corners
// in any order. Arcs run from the radial through `start` to the radial through `end` of the
// ellipse inscribed in the box, counterclockwise as seen with y growing downwards unless
// `clockwise`; equal radials draw the whole ellipse.

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

void add_rectangle(Path& path, const Box& box);
void add_ellipse(Path& path, const Box& box);
void add_round_rect(Path& path, const Box& box, double corner_width, double corner_height);

// Adds the arc to `path`: continues the open subpath with a line to the arc's start when
// `connect` is set, else begins a new subpath there. Returns the arc's end point.
Point add_arc(Path& path, const Box& box, Point start, Point end, bool clockwise, bool connect);

// The arc of AngleArc: a circle around `center`, from `start_degrees` sweeping
// `sweep_degrees` (counterclockwise as seen with y growing downwards when positive).
Point add_angle_arc(Path& path, Point center, double radius, double start_degrees,
                    double sweep_degrees, bool connect);

// The point where the radial through `through` meets the ellipse inscribed in `box`.
Point arc_point(const Box& box, Point through);

} // namespace metafile

// three_spheres.ray in POV-Ray's language: z mirrored for its left-handed
// axes, the vertical field of view of 40 degrees given as the horizontal one
// of a 5:4 picture. ADAPTIVE is replaced by the area light's adaptive level
// (or removed) by bench/adaptive.sh.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 2 ambient_light rgb <1, 1, 1> }
background { color rgb <0.05, 0.06, 0.09> }
camera { perspective location <0, 2.2, -7> look_at <0, 0.1, 0> up y right x * 1.25 angle 48.94 }
light_source { <1.5, 5, -2.5> color rgb <1, 1, 1>
  area_light <1.6, 0, 0>, <0, 0, 1.6>, 17, 17 ADAPTIVE jitter circular orient }
#declare Matte = finish { ambient 0.1 diffuse 1 specular 0 };
box { <-10, -0.1, -10>, <10, 0, 10> pigment { color rgb <0.8, 0.8, 0.75> } finish { Matte ambient 0.0375 } }
sphere { <-1.4, 0.6, -0.2>, 0.6 pigment { color rgb <0.85, 0.2, 0.2> } finish { Matte ambient 0.035 } }
sphere { <0, 0.6, 0.7>, 0.6 pigment { color rgb <0.2, 0.75, 0.3> } finish { Matte ambient 0.04 } }
sphere { <1.4, 0.6, -0.2>, 0.6 pigment { color rgb <0.2, 0.3, 0.85> } finish { Matte ambient 0.035 } }

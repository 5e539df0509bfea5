// scenes/soft.ray in POV-Ray's language for bench/adaptive.sh: z mirrored,
// the vertical field of view of 48 degrees given as the horizontal one of a
// 5:4 picture, the hazy sun as a distant round light of the same angular
// radius (4 degrees), reflections from the specular colours. ADAPTIVE is
// replaced by the area lights' adaptive level (or removed) by the script.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 2 ambient_light rgb <1, 1, 1> }
background { color rgb <0.05, 0.06, 0.09> }
camera { perspective location <0, 3.6, -6.5> look_at <0, 3.15, -5.61> up y right x * 1.25 angle 58.18 }
light_source { <0.5, 5, -1> color rgb <0.9, 0.85, 0.75>
  area_light <1.6, 0, 0>, <0, 0, 1.6>, 17, 17 ADAPTIVE jitter circular orient }
light_source { <-82.84, 46.6, -31.07> color rgb <0.35, 0.3, 0.25> parallel point_at <0, 0, 0>
  area_light <14, 0, 0>, <0, 0, 14>, 17, 17 ADAPTIVE jitter circular orient }
#declare Floor = texture { pigment { color rgb <0.75, 0.75, 0.72> } finish { ambient 0.064 diffuse 1 } };
#declare Clay = texture { pigment { color rgb <0.8, 0.3, 0.22> } finish { ambient 0.05 diffuse 1 phong 0.25 reflection 0.25 } };
#declare Steel = texture { pigment { color rgb <0.45, 0.5, 0.6> } finish { ambient 0.05 diffuse 1 phong 0.6 reflection 0.6 } };
#declare Paper = texture { pigment { color rgb <0.9, 0.88, 0.75> } finish { ambient 0.04 diffuse 1 } };
box { <-15, -0.1, -15>, <15, 0, 15> texture { Floor } }
sphere { <-1.4, 0.9, -0.3>, 0.9 texture { Clay } }
box { <1.25, 0, 0.15>, <1.75, 2.2, 0.65> texture { Steel } }
box { <-1.1, 2.16, 1.6>, <1.5, 2.24, 2.8> texture { Paper } }
box { <-0.96, 0, 2.14>, <-0.84, 2.2, 2.26> texture { Steel } }
box { <1.24, 0, 2.14>, <1.36, 2.2, 2.26> texture { Steel } }

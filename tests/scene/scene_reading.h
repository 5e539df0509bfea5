// Reads ray-file text through the real reader: the text is written to a file
// in a fresh temporary directory, the scene is given that path and extracted
// from a file stream, and the messages of the read are captured.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "scene/ray_file.h"
#include "support/capture.h"
#include "support/temp_dir.h"

struct SceneRead {
    std::unique_ptr<RayFile> scene = std::make_unique<RayFile>();
    std::string messages;  // what the read wrote to std::cerr, without the place lines
    std::string output;    // everything the read wrote to std::cerr
    bool failed = false;   // the stream's failed state after the read
};

// Reads the file at path into a new scene, set up first by prepare when
// one is given.
inline SceneRead readSceneFile(const std::string& path, const std::function<void(RayFile&)>& prepare = {}) {
    SceneRead result;
    std::ifstream in(path);
    CaptureStderr capture;
    if (prepare) prepare(*result.scene);
    result.scene->setFileName(path.c_str());
    in >> *result.scene;
    result.failed = in.fail();
    result.output = capture.text();
    result.messages = withoutPlaces(result.output);
    return result;
}

// Writes text as name in dir and reads it.
inline SceneRead readSceneText(const TempDir& dir, const std::string& text,
                               const std::string& name = "scene.ray") {
    return readSceneFile(dir.write(name, text));
}

// The written form of a scene.
inline std::string writeScene(const RayFile& scene) {
    std::ostringstream out;
    out << scene;
    return out.str();
}

// A material line pair that the scene tests use: a plain red material.
inline std::string redMaterial(const std::string& name = "red") {
    return "#material -n " + name + " -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";
}

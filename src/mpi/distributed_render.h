// The render step of a distributed batch run. Rank 0 hands out blocks of
// rows on demand, to the other ranks and to itself; every rank renders its
// blocks on all its threads with the renderer; rank 0 gathers the pixels and
// each row's message text, and writes the text and the progress dots in row
// order, so standard error and the picture are those of one process.
#pragma once

class Image;
class MpiSession;
class RayFile;
struct RenderOptions;

// Every rank calls this with the same scene, options and image size. On
// rank 0 the image ends up holding the whole picture; on the other ranks it
// holds the rows they rendered. A rank that dies before handing back its
// block leaves rank 0 waiting: the launcher (mpirun) sees the death and ends
// every other process of the job.
void renderDistributed(const MpiSession& session, const RayFile& scene, const RenderOptions& options, Image& image);

// A mission that records that it ran.
int loads = 0;
fvec3 origin(1, 2, 3);

void LoadMission()
{
    loads += 1;
    fvec3 step(0.5f, 0, 0);
    origin += step;
}

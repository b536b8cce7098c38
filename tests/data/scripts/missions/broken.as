void LoadMission()
{
    int x = ;
}

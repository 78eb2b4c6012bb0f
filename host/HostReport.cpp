#include "HostReport.h"

#include "core/PluginProcessor.h"

#include <cmath>
#include <sstream>

namespace host
{
namespace
{
// A minimal JSON writer: the reading is plain numbers, flags and arrays.
class Json
{
public:
    Json& open() { comma(); out << '{'; first = true; return *this; }
    Json& close() { out << '}'; first = false; return *this; }
    Json& key (const char* k) { comma(); out << '"' << k << "\":"; first = true; return *this; }
    Json& number (double v)
    {
        comma();
        if (std::isfinite (v))
        {
            std::ostringstream s;
            s.precision (17);
            s << v;
            out << s.str();
        }
        else
            out << "null";
        return *this;
    }
    Json& integer (long long v) { comma(); out << v; return *this; }
    std::string str() const { return out.str(); }

private:
    void comma() { if (! first) out << ','; first = false; }
    std::ostringstream out;
    bool first = true;
};
} // namespace

std::string reportJson (VandleProcessor*, const PlayResult& result)
{
    Json j;
    j.open();
    j.key ("host").open();
    j.key ("frames").integer (result.frames);
    j.key ("blocks").integer (result.blocks);
    j.key ("wallSeconds").number (result.wallSeconds);
    j.close();
    j.close();
    return j.str();
}

std::string reportText (VandleProcessor*, const PlayResult& result)
{
    std::ostringstream s;
    s << "Played " << result.frames << " frames in " << result.blocks << " blocks (" << result.wallSeconds << " s).";
    return s.str();
}
} // namespace host

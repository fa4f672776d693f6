// Reading a DXF file as a DXF reader does: group code and value line pairs.
#pragma once

// The emulated Quorvan camera (placeholder until built).
#pragma once

#pragma once
// The core both augmentation services stand on: the service class, the
// request model, the image sources, the external-address lookup and the
// shutdown registry. The faces are augment_api_v2 (named strategies) and
// augment_api (the transform catalogue).

#include "augment_api_core/augmentation_request.hpp"
#include "augment_api_core/augmentation_service.hpp"
#include "augment_api_core/base64.hpp"
#include "augment_api_core/external_address.hpp"
#include "augment_api_core/image_source.hpp"
#include "augment_api_core/process_tuning.hpp"
#include "augment_api_core/shutdown_registry.hpp"

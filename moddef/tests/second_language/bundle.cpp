// The German test bundle of the plug-in is this library's only product.

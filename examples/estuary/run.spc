// Example case: a tidal inlet on a sandy barrier coast, pure current.
//
// The inputs are made by tools/example (vavaz-example), which writes generated/estuary_hd.nc:
// 300 x 200 points of 25 m (7.5 km across the coast, 5 km along it) in UTM zone 32, turned 20
// degrees from north, with the open sea and its ebb-tidal delta, two barrier islands with the
// inlet gorge between them, a basin of tidal flats and channels behind them, and a dredged
// navigation channel to a harbour at the mainland. Twelve hydrodynamic sets sample one M2 tide
// (every 3726 s, starting at high water). scripts/example.sh generates them when missing.
//
// File names between | | are taken relative to the folder of this file.
[KORVA_SEDIMENT_TRANSPORT]

   // Current only; no wave fields.
   [Type_of_Simulation]
      Incl_Waves = 0
   EndSect  // Type_of_Simulation

   // The hydrodynamic results: total depth H, fluxes P and Q per set, and the bathymetry. Their
   // grid is the computation grid and their time axis the run's clock.
   [HD_Input_Data]
      File_Name = |generated/estuary_hd.nc|
   EndSect  // HD_Input_Data

   // Transport theory 0: Engelund & Hansen, total load, the usual choice for fine sand in tidal
   // channels (1: Engelund & Fredsoe, 2: Zyserman & Fredsoe, 3: Meyer-Peter & Muller, 4: Ackers &
   // White; theory 1, which adds the suspended load, takes about half as long again).
   [Case_Pure_Current]
      Transport_Theory = 0
      Critical_Shields_Parameter = 0.05
      Sediment_Density = 2.65            // relative density of quartz
      Water_Temperature = 10.0           // degrees Celsius
      Include_Bed_Slope_Effect = 1
   EndSect  // Case_Pure_Current

   // Bed resistance: a constant Manning number M = 1/n (m^(1/3)/s); Bed_Resistance_Descr = 1
   // would take Constant_Chezy instead, and Bed_Resistance_Format = 1 a map (Resistance_Map).
   [Bed_Resistance]
      Bed_Resistance_Descr = 0
      Bed_Resistance_Format = 0
      Constant_Manning = 40.0
   EndSect  // Bed_Resistance

   // A non-erodible layer (for instance a clay layer under the sand, or a revetment): remove the
   // "//" of the five lines below to switch it on. With -14 m the bed of the inlet gorge and the
   // deep channel, which lie below it already, no longer erode; Map_Used_for_Fixed_Bed = true with
   // Name_of_Fixed_Bed_Map = |...| takes the level per point from a map instead.
   // [Fixed_Bed]
   //    Fixed_Bed_Exists = true
   //    Map_Used_for_Fixed_Bed = false
   //    Constant_Fixed_Level = -14.0     // m, the bed never goes below this level
   // EndSect  // Fixed_Bed

   // Uniform fine sand: d50 in mm, Sg the geometric standard deviation of the grain sizes.
   [Sediment_Description]
      Porosity = 0.4
      Sediment_Size_Format = 0
      Sediment_Size_d50 = 0.2
      Geometric_Deviation_Sg = 1.3
   EndSect  // Sediment_Description

   // The part of the grid where transport and morphology are computed: the whole grid except
   // three rows along the open sea boundaries, where the flow is forced. Indices count from 0.
   [Subarea]
      J_first = 3
      J_last = 299
      K_first = 3
      K_last = 196
   EndSect  // Subarea

   // Hydrodynamic sets used: from set 0 to set 11 (all of them, one full M2 tide), every set.
   [Miscellaneous_Options]
      Start_Time_of_Sediment_Calc = 0
      End_Time_of_Sediment_Calc = 11
      HD_Time_Steps_per_Sediment_Calc = 1
   EndSect  // Miscellaneous_Options

   // The result map file (mean transport in m3/year per metre, initial dz/dt in m/day, new bed)
   // and a time series of the transport of every set (m3/s per metre).
   [Output_Specification]
      File_Name = |generated/estuary_result.nc|
      Title = 'Tidal inlet: mean transport and bed change over one M2 tide'
      Save_Timeseries = 1
      File_Name_TS = |generated/estuary_transport_ts.nc|
      Title_TS = 'Tidal inlet: transport of each hydrodynamic set'
   EndSect  // Output_Specification

   // One morphological step from the tidal mean transport. Write_Z_new = 1 writes the new bed and
   // limits the step to User_Dt_Morph (s, here one week) and to a bed change of at most dzh_max
   // of the depth. Scheme 4 adds the second-order flux-curvature term; filter 3 removes grid-scale
   // noise weighted by the bed celerity; Incl_slope = 1 lets the bed diffuse down steep slopes
   // (channel banks). LateralBC 2 treats the first and last rows like the first and last columns.
   [Morphological_Parameters]
      Create_Dtsed_X = 0
      Write_Z_new = 1
      User_Dt_Morph = 604800.0
      Morph_Scheme = 4
      Incl_Filter = 3
      Incl_slope = 1
      MPM_factor = 1.0
      LateralBC = 2
      dzh_max = 0.2
   EndSect  // Morphological_Parameters

   // Further options: a Courant number of 0.5 for the morphological step, the angle of repose of
   // the sand for the slope term, and no extra factor on the transport.
   [Option_Parameters]
      Cr_max = 0.5
      Angle_of_repose = 32.0
      Minimum_morph_step = 0.0
      ST_factor = 1.0
      // The lightweight morphology mode: after the run, further bed steps of the same length
      // (lite_steps of them), the transport corrected for the bed change of each; every
      // lite_savefreq-th step the transport and the bed go to a file of their own. Remove the
      // "//" of the four lines below to switch it on:
      // Use_lite_DUNA = true
      // lite_steps = 24
      // lite_savefreq = 3
      // liteDUNA_FileName = |generated/estuary_lite.nc|
   EndSect  // Option_Parameters

EndSect  // KORVA_SEDIMENT_TRANSPORT

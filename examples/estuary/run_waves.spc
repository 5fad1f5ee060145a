// Example case: the tidal inlet of run.spc with waves and current.
//
// The inputs are made by tools/example (vavaz-example): generated/estuary_hd.nc, the same
// hydrodynamic sets as in run.spc, and generated/estuary_waves.nc, the wave fields at the same
// times on the same grid. The waves are a swell of 1.8 m significant height and 7.5 s peak period
// from 300 degrees (north-west, 10 degrees off the shore normal) that shoals and refracts over the
// shoreface and the ebb-tidal delta, breaks where it reaches 0.7 times the depth (on the delta and
// the islands' shoreface, more of it at low water), hardly enters the basin behind the islands,
// and a short local sea of at most 0.25 m on the basin. The flow is the tide alone, as in
// run.spc. scripts/example.sh generates the inputs when they are missing.
//
// File names between | | are taken relative to the folder of this file.
[KORVA_SEDIMENT_TRANSPORT]

   // Waves and current.
   [Type_of_Simulation]
      Incl_Waves = 1
   EndSect  // Type_of_Simulation

   // The hydrodynamic results, as in run.spc: their grid is the computation grid and their time
   // axis the run's clock.
   [HD_Input_Data]
      File_Name = |generated/estuary_hd.nc|
   EndSect  // HD_Input_Data

   // The wave fields: item 1 the significant wave height (m), item 2 the peak period (s), item 3
   // the mean direction the waves come from (degrees clockwise from north). The wave grid is the
   // hydrodynamic grid (same spacing, so the ratios are 1, and its first point is point 0, 0), and
   // its time steps are the hydrodynamic sets', so interpolation in time finds each set on a step.
   [Wave_Input_Data]
      File_Name = |generated/estuary_waves.nc|
      Type_of_Wave_Height = 0            // 0: significant height, 1: RMS height
      Type_of_Wave_Period = 1            // 0: mean period, 1: peak period
      Item_No_for_Height = 1
      Item_No_for_Period = 2
      Item_No_for_Direction = 3
      Interpolate = 1
      J_Origo = 0
      K_Origo = 0
   EndSect  // Wave_Input_Data

   // Wave breaking parameters of the sediment transport tables and the wave height correction;
   // the Bijker formula below does not use them (the wave file already holds depth-limited
   // heights).
   [Wave_Breaking_Parameters]
      Gamma1 = 1.0
      Gamma2 = 0.8
   EndSect  // Wave_Breaking_Parameters

   // Transport theory 1: Bijker (1967), bed load stirred by the waves and carried by the current,
   // with suspended load over an Einstein profile; B is the bed-load coefficient (1 to 5, 5 for
   // breaking waves). Theory 0 would interpolate in sediment transport tables (made with
   // tools/table, vavaz-table) instead.
   [Case_Waves_Plus_Current]
      Transport_Theory = 1
      Sediment_Density = 2.65            // relative density of quartz
      Water_Temperature = 10.0           // degrees Celsius
      Type_of_Bed_Transp_Coeff_B = 0     // 0: constant B, 1: map (Bed_Transp_Coeff_Map)
      Bed_Transp_Coeff_B = 5.0
   EndSect  // Case_Waves_Plus_Current

   // A wave run always names its table; with theory 1 the file is not opened.
   [Sediment_Transport_Table]
      File_Name = |generated/estuary_table|
   EndSect  // Sediment_Transport_Table

   // Bed resistance, as in run.spc: a constant Manning number M = 1/n (m^(1/3)/s).
   [Bed_Resistance]
      Bed_Resistance_Descr = 0
      Bed_Resistance_Format = 0
      Constant_Manning = 40.0
   EndSect  // Bed_Resistance

   // Uniform fine sand, as in run.spc: d50 in mm, Sg the geometric standard deviation.
   [Sediment_Description]
      Porosity = 0.4
      Sediment_Size_Format = 0
      Sediment_Size_d50 = 0.2
      Geometric_Deviation_Sg = 1.3
   EndSect  // Sediment_Description

   // The same part of the grid as in run.spc: all but three rows along the open sea boundaries.
   // Indices count from 0.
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

   // The result map file (mean transport in m3/year per metre, initial dz/dt in m/day, new bed);
   // no time series.
   [Output_Specification]
      File_Name = |generated/estuary_waves_result.nc|
      Title = 'Tidal inlet with waves: mean transport and bed change over one M2 tide'
      Save_Timeseries = 0
   EndSect  // Output_Specification

   // One morphological step from the tidal mean transport, as in run.spc (see there).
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

   // Further options, as in run.spc.
   [Option_Parameters]
      Cr_max = 0.5
      Angle_of_repose = 32.0
      Minimum_morph_step = 0.0
      ST_factor = 1.0
   EndSect  // Option_Parameters

EndSect  // KORVA_SEDIMENT_TRANSPORT
